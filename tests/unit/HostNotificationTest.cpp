// What the host wrapper hears when the plug-in changes its own parameters: every changed value, and a preset as a program change.
#include "TestSupport.h"

#include "plugin/VirlProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

namespace
{

// Listens as JUCE's LV2 and VST3 wrappers do.
struct HostListener : juce::AudioProcessorListener
{
    // Indexes are kept in a set, so a parameter heard several times counts once, and the test
    // checks only that each one was heard.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.insert (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Only changes flagged as program changes are counted; other change details are ignored.
        programChanges += details.programChanged ? 1 : 0;
    }

    std::set<int> changed;
    int programChanges = 0;
};

// One self-made change: its display name, the call that makes it, and whether the host should hear
// a program change.
struct Action
{
    const char* name;
    std::function<void (VirlProcessor&)> run;
    bool isPreset;
};

// Lets gtest print an action by its name in failure messages.
void PrintTo (const Action& a, std::ostream* out) { *out << a.name; }

class SelfChange : public testing::TestWithParam<Action>
{
};

std::vector<float> rawValues (VirlProcessor& processor)
{
    std::vector<float> values;
    for (auto* p : processor.getParameters())
        values.push_back (dynamic_cast<juce::RangedAudioParameter&> (*p).convertFrom0to1 (p->getValue()));
    return values;
}

TEST_P (SelfChange, EveryChangedValueReachesTheHost)
{
    VirlProcessor processor;
    // Setup runs before the listener is attached, so its own notifications are not counted; the
    // lane randomisation gives undo something to restore.
    processor.applyPreset (5);
    processor.randomiseLane (2); // something to undo
    HostListener host;
    processor.addListener (&host);

    const auto before = rawValues (processor);
    GetParam().run (processor);
    const auto after = rawValues (processor);
    processor.removeListener (&host);

    int changedValues = 0;
    // Only values that differ are checked; unchanged ones may or may not have been announced.
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
        {
            ++changedValues;
            EXPECT_EQ (host.changed.count ((int) i), 1u) << processor.getParameters()[(int) i]->getName (40);
        }
    EXPECT_GT (changedValues, 0) << "the action changed nothing, so this case shows nothing";
    // A preset is announced whole: a host that only hears changed values learns the rest from it.
    EXPECT_EQ (host.programChanges, GetParam().isPreset ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P (Actions, SelfChange,
                          testing::Values (Action { "preset", [] (VirlProcessor& p) { p.applyPreset (40); }, true },
                                           Action { "randomiseAll", [] (VirlProcessor& p) { p.randomiseAll(); },
                                                    false },
                                           Action { "laneDie", [] (VirlProcessor& p) { p.randomiseLane (6); }, false },
                                           Action { "undo", [] (VirlProcessor& p) { p.undo(); }, false },
                                           Action { "editorKnob",
                                                    [] (VirlProcessor& p) {
                                                        // What a control attachment does when the user turns a knob.
                                                        auto* knob = p.parameters().getParameter ("l4_niva");
                                                        knob->beginChangeGesture();
                                                        // 0.123 is a normalised value, not a raw one, and
                                                        // the gesture brackets this single change.
                                                        knob->setValueNotifyingHost (0.123f);
                                                        knob->endChangeGesture();
                                                    },
                                                    false }),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
