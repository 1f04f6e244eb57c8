// The groove extracted from the user's own drum loop (EGEN), kept for the saved state and handed
// to the engine.
#pragma once

#include "engine/Engine.h"

#include <array>
#include <mutex>
#include <optional>

namespace vl
{

// Any thread but the audio thread: state restores (the host's thread), extraction results (the
// message thread) and prepareToPlay all take or re-send the groove; one lock keeps the value and
// the engine's buffer switch in step. The audio thread reads the engine's live buffer, never this.
class CustomGroove
{
public:
    using Groove = std::array<float, 48>;

    explicit CustomGroove (Engine& e) : engine (e) {}

    // Keeps groove (or none) and hands it to the engine.
    void take (const std::optional<Groove>& groove);
    // Hands the held groove to the engine again (after the engine was prepared).
    void resend();
    std::optional<Groove> held() const;

private:
    Engine& engine;
    mutable std::mutex lock;
    std::optional<Groove> groove;
};

} // namespace vl
