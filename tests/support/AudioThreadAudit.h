// Counts heap and lock calls made by one thread, whatever library makes them: the proof that audio code neither allocates nor blocks.
#pragma once

namespace virltest
{

// Counts heap calls and blocking lock calls made by the current thread while it lives.
class AudioThreadAudit
{
public:
    AudioThreadAudit();
    ~AudioThreadAudit();

    int allocations() const;
    int frees() const;
    int locks() const;
    // Reallocations of a live block: counted among allocations, yet they leave no new block behind.
    int resizes() const;

private:
    int startAllocations, startFrees, startLocks, startResizes;
};

} // namespace virltest
