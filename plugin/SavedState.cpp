// What a host project keeps of an instance: parameters, the chosen preset, the library, the roll and EGEN.
#include "plugin/VirlProcessor.h"

#include "plugin/NastaSeeds.h"
#include "plugin/Presets.h"
#include "plugin/StateBlob.h"
#include "plugin/Utf8Text.h"

void VirlProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto state = apvts.copyState();
    state.setProperty ("preset", currentPreset.load(), nullptr);
    state.setProperty ("bibliotek", library.entries().joinIntoString ("\n"), nullptr);
    state.setProperty ("rulle", vl::encodeRoll (rollToSave()), nullptr);
    if (const auto groove = customGroove.held())
        state.setProperty ("egen", vl::encodeEgen (*groove), nullptr);
    if (const auto outputs = laneRouting.toText())
        state.setProperty ("utgangar", *outputs, nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

namespace
{
// JUCE's XML reader steps over the continuation bytes a UTF-8 lead byte announces without looking
// for the end of the text: a damaged state whose text is not UTF-8 made it read past its buffer.
// JUCE's own check only adds up a sequence's bytes, so every byte of the text is checked here.
// The layout is JUCE's own (copyXmlToBinary): a magic number, the text's length, the text.
bool holdsUtf8Text (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return false;
    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    return length > 0 && vl::isWellFormedUtf8 (bytes + 8, (size_t) std::min (sizeInBytes - 8, length));
}
} // namespace

void VirlProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || ! holdsUtf8Text (data, sizeInBytes))
        return;
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName ("VIRL"))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    const auto preset = tree.getProperty ("preset");
    const auto bibliotek = tree.getProperty ("bibliotek");
    const auto rulle = tree.getProperty ("rulle");
    const auto egen = tree.getProperty ("egen");
    const auto utgangar = tree.getProperty ("utgangar");
    const auto nasta = tree.getProperty ("nasta");
    for (const auto* attribute : { "preset", "bibliotek", "rulle", "egen", "utgangar", "nasta" })
        tree.removeProperty (attribute, nullptr);
    vl::keepValuesThatDoNotParse (tree, [this] (const juce::String& id) -> std::optional<float> {
        if (const auto* raw = apvts.getRawParameterValue (id))
            return raw->load();
        return std::nullopt;
    });
    apvts.replaceState (tree);

    if (! preset.isVoid())
        currentPreset.exchange (std::clamp ((int) preset, -1, (int) vl::presets().size() - 1));

    // A project from before lanes had outputs of their own plays as it did: everything in the main mix.
    laneRouting.fromText (utgangar.toString());

    if (! bibliotek.isVoid())
        library.replace (juce::StringArray::fromTokens (bibliotek.toString(), "\n", {}));

    // ÅNGRA goes back within the project now loaded, never to values from before it.
    undoStack.clear();

    // Whatever the restored state holds supersedes a preset variant still waiting in the engine.
    if (const auto roll = vl::decodeRoll (rulle.toString()))
    {
        engine.setRestoreSnapshot (*roll);
        const auto request = pendingRoll.noteRestore (*roll);
        if (! engine.post ({ vl::RestoreRoll, 0, 0, (std::int32_t) request }))
            pendingRoll.forget (request);
    }

    // NÄSTA pressed once per seed, in order, after whatever the state set up: how a host that
    // has no window (the command-line bounce) asks for new variations. Never saved.
    if (const auto seeds = vl::parseNastaSeeds (nasta.toString().toStdString()))
        for (const auto seed : *seeds)
            postToEngine ({ vl::NextAll, 0, (std::int32_t) seed, 0 });

    // A project without its own groove does not inherit the one this instance happened to hold;
    // one whose groove is damaged keeps the groove already there.
    if (egen.isVoid())
        customGroove.take (std::nullopt);
    else if (const auto groove = vl::decodeEgen (egen.toString()))
        customGroove.take (groove);
}

vl::RollSnapshot VirlProcessor::rollToSave() const
{
    std::uint32_t served = 0;
    const auto published = engine.publishedRoll (&served);
    vl::EngineParams now;
    vl::readParams (paramCache, now);
    return pendingRoll.rollToSave (published, served, vl::laneGens (now), engine.bar.load());
}

bool VirlProcessor::hasCustomGroove() const { return customGroove.held().has_value(); }
