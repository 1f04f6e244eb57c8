// The JUCE message loop that runs beside every unit test, and a way to pump it.
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The JUCE message thread lives for the whole test run, as it does inside a host.
struct JuceEnvironment : testing::Environment
{
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

[[maybe_unused]] const auto* environment = testing::AddGlobalTestEnvironment (new JuceEnvironment());
} // namespace

namespace virltest
{

void pumpMessages (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

} // namespace virltest
