// One running instance of an LV2 plug-in: ports, features, blocks and state.
#include "host/Instance.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vh
{

// Maps every URI the host forges or reads once, in the constructor, so event writing and reading
// compare integers instead of strings.
struct Instance::Ids
{
    explicit Ids (UridMap& m)
        : atomChunk (m.map (LV2_ATOM__Chunk)),
          atomSequence (m.map (LV2_ATOM__Sequence)),
          atomObject (m.map (LV2_ATOM__Object)),
          atomBlank (m.map (LV2_ATOM__Blank)),
          atomFloat (m.map (LV2_ATOM__Float)),
          atomInt (m.map (LV2_ATOM__Int)),
          atomBool (m.map (LV2_ATOM__Bool)),
          atomLong (m.map (LV2_ATOM__Long)),
          atomDouble (m.map (LV2_ATOM__Double)),
          atomUrid (m.map (LV2_ATOM__URID)),
          midiEvent (m.map (LV2_MIDI__MidiEvent)),
          patchSet (m.map (LV2_PATCH__Set)),
          patchGet (m.map (LV2_PATCH__Get)),
          patchSubject (m.map (LV2_PATCH__subject)),
          patchProperty (m.map (LV2_PATCH__property)),
          patchValue (m.map (LV2_PATCH__value)),
          stateChanged (m.map (LV2_STATE__StateChanged)),
          position (m.map (LV2_TIME__Position)),
          frame (m.map (LV2_TIME__frame)),
          speed (m.map (LV2_TIME__speed)),
          bar (m.map (LV2_TIME__bar)),
          barBeat (m.map (LV2_TIME__barBeat)),
          beatUnit (m.map (LV2_TIME__beatUnit)),
          beatsPerBar (m.map (LV2_TIME__beatsPerBar)),
          beatsPerMinute (m.map (LV2_TIME__beatsPerMinute)),
          beat (m.map (LV2_TIME__beat)),
          maxBlock (m.map (LV2_BUF_SIZE__maxBlockLength)),
          minBlock (m.map (LV2_BUF_SIZE__minBlockLength)),
          nominalBlock (m.map (LV2_BUF_SIZE__nominalBlockLength)),
          sequenceSize (m.map (LV2_BUF_SIZE__sequenceSize)),
          sampleRate (m.map (LV2_PARAMETERS__sampleRate))
    {}

    LV2_URID atomChunk, atomSequence, atomObject, atomBlank, atomFloat, atomInt, atomBool, atomLong, atomDouble,
        atomUrid;
    LV2_URID midiEvent, patchSet, patchGet, patchSubject, patchProperty, patchValue, stateChanged;
    LV2_URID position, frame, speed, bar, barBeat, beatUnit, beatsPerBar, beatsPerMinute, beat;
    LV2_URID maxBlock, minBlock, nominalBlock, sequenceSize, sampleRate;
};

namespace
{

// Features this host provides; a plug-in that requires anything else is refused before instantiation.
const char* const providedFeatures[] = { LV2_URID__map,        LV2_URID__unmap,
                                         LV2_OPTIONS__options, LV2_BUF_SIZE__boundedBlockLength,
                                         LV2_CORE__isLive,     LV2_WORKER__schedule };

// A linear search of providedFeatures by string equality; a required feature that is not listed
// makes create refuse the plug-in.
bool isProvided (const std::string& feature)
{
    return std::any_of (std::begin (providedFeatures), std::end (providedFeatures),
                        [&] (const char* f) { return feature == f; });
}

} // namespace

// Describes the plug-in, refuses it when it requires an unlisted feature, checks the options, then
// constructs and starts it. Every failure returns nullptr with error set. For example, 48000 Hz
// with a maximum block of 4096 passes, while a maximum of 0, a maximum above 1 << 20 (1048576), or
// a minimum above the maximum is refused.
std::unique_ptr<Instance> Instance::create (World& world, const std::string& pluginUri, const InstanceOptions& options,
                                            std::string& error)
{
    auto desc = world.describe (pluginUri, error);
    if (! desc)
        return nullptr;
    for (const auto& feature : desc->requiredFeatures)
        if (! isProvided (feature))
        {
            error = "the plug-in requires a feature this host lacks: " + feature;
            return nullptr;
        }
    if (options.sampleRate < 1.0 || options.sampleRate > 1.0e6 || options.maxBlockLength == 0
        || options.maxBlockLength > (1u << 20) || options.minBlockLength > options.maxBlockLength)
    {
        error = "bad sample rate or block length";
        return nullptr;
    }
    // The description is moved into the instance; findPlugin supplies the lilv plug-in the
    // instance is made from.
    std::unique_ptr<Instance> self (new Instance (world, world.findPlugin (pluginUri), std::move (*desc), options));
    // On failure, the unique_ptr destroys the half-started instance, and the destructor frees
    // whatever was instantiated.
    if (! self->start (error))
        return nullptr;
    return self;
}

// Only stores its inputs and maps the URIDs; ports, features and instantiation are left to start.
Instance::Instance (World& w, const LilvPlugin* p, PluginDescription d, const InstanceOptions& o)
    : world (w),
      plugin (p),
      desc (std::move (d)),
      opts (o),
      ids (std::make_unique<Ids> (w.urids()))
{}

// Tears down in a fixed order: the worker is detached first, then the plug-in is deactivated if it
// is active, and only then freed.
Instance::~Instance()
{
    // Detaching before lilv_instance_free means no scheduled job can call into a freed plug-in.
    jobs->attach (nullptr, nullptr); // no work may run once the plug-in is gone
    if (instance != nullptr)
    {
        if (active)
            lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

bool Instance::start (std::string& error)
{
    auto& urids = world.urids();
    // The options hold pointers to their values, so the values live in members that last as long
    // as the instance, not in locals.
    maxLength = (int32_t) opts.maxBlockLength;
    minLength = (int32_t) opts.minBlockLength;
    // The nominal length is kept inside [min, max]; a nominal 8192 with a maximum of 4096 becomes
    // 4096.
    nominalLength = (int32_t) std::clamp (opts.nominalBlockLength, opts.minBlockLength, opts.maxBlockLength);
    rate = (float) opts.sampleRate;

    // The atom capacity is raised to the largest minimumSize of any port when honourMinimumSize is
    // set.
    uint32_t atomBytes = opts.atomCapacity;
    if (opts.honourMinimumSize)
        for (const auto& port : desc.ports)
            atomBytes = std::max (atomBytes, port.minimumSize);
    // Rounds up to a multiple of 8, because atom buffers are vectors of 8-byte units; 8193 becomes
    // 8200.
    atomBytes = (atomBytes + 7u) & ~7u;
    sequenceSize = (int32_t) atomBytes;

    // Appends one instance-scoped option whose value pointer refers to one of the members set
    // above.
    const auto option = [&] (LV2_URID key, uint32_t size, LV2_URID type, const void* value) {
        optionList.push_back ({ LV2_OPTIONS_INSTANCE, 0, key, size, type, value });
    };
    option (ids->maxBlock, sizeof (int32_t), ids->atomInt, &maxLength);
    option (ids->minBlock, sizeof (int32_t), ids->atomInt, &minLength);
    option (ids->nominalBlock, sizeof (int32_t), ids->atomInt, &nominalLength);
    option (ids->sequenceSize, sizeof (int32_t), ids->atomInt, &sequenceSize);
    option (ids->sampleRate, sizeof (float), ids->atomFloat, &rate);
    // The all-zero entry ends the options list.
    optionList.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    // The LV2 features point into featureStore and optionList, so both must stay unchanged for as
    // long as the plug-in can use them.
    featureStore = { { LV2_URID__map, urids.mapFeature() },
                     { LV2_URID__unmap, urids.unmapFeature() },
                     { LV2_OPTIONS__options, optionList.data() },
                     { LV2_BUF_SIZE__boundedBlockLength, nullptr },
                     { LV2_WORKER__schedule, jobs->scheduleFeature() } };
    for (auto& f : featureStore)
        features.push_back (&f);
    // The features array handed to lilv is terminated by a null pointer.
    features.push_back (nullptr);

    instance = lilv_plugin_instantiate (plugin, opts.sampleRate, features.data());
    if (instance == nullptr)
    {
        error = "the plug-in refused to instantiate: " + desc.uri;
        return false;
    }

    // A plug-in without a worker interface gets nullptr attached; hasWorker then makes run skip
    // the worker steps.
    const auto* workerInterface =
        static_cast<const LV2_Worker_Interface*> (lilv_instance_get_extension_data (instance, LV2_WORKER__interface));
    hasWorker = workerInterface != nullptr;
    jobs->attach (workerInterface, lilv_instance_get_handle (instance));

    // Port indices index these vectors directly, so each one is sized by the number of ports.
    const auto n = desc.ports.size();
    controls.assign (n, 0.0f);
    audioBuffers.resize (n);
    atomBuffers.resize (n);
    for (const auto& port : desc.ports)
    {
        void* data = nullptr;
        switch (port.type)
        {
            case PortType::control:
                // Inputs start at their default value, outputs at zero; the plug-in writes the
                // outputs during run.
                controls[port.index] = port.isInput ? port.defaultValue : 0.0f;
                data = &controls[port.index];
                break;
            case PortType::audio:
            case PortType::cv:
                // Audio and CV buffers hold a full maximum block. Only audio outputs are listed,
                // so output() counts audio channels and nothing else.
                audioBuffers[port.index].assign (opts.maxBlockLength, 0.0f);
                data = audioBuffers[port.index].data();
                if (port.type == PortType::audio && ! port.isInput)
                    audioOutputs.push_back (port.index);
                break;
            case PortType::atom:
                // atomBytes is a multiple of 8, so the division is exact.
                atomBuffers[port.index].assign (atomBytes / 8, 0);
                data = atomBuffers[port.index].data();
                if (! port.isInput)
                    atomOutputs.push_back (port.index);
                break;
            case PortType::unknown:
                // An optional port of an unknown type is connected to null; a required one makes
                // start fail.
                if (! port.isOptional)
                {
                    error = "the plug-in has a port of a type this host cannot connect: " + port.symbol;
                    return false;
                }
                break;
        }
        lilv_instance_connect_port (instance, port.index, data);
    }
    // When there is no event input, eventInput keeps its negative value, which run and writeEvents
    // test for.
    if (const auto* in = desc.eventInput())
        eventInput = (int) in->index;

    lv2_atom_forge_init (&forge, urids.mapFeature());
    // An empty input sequence until the first run writes one.
    if (eventInput >= 0)
        writeEvents (0, {});

    if (opts.activate)
        activate();
    return true;
}

// Calling it twice, or without an instance, does nothing.
void Instance::activate()
{
    if (active || instance == nullptr)
        return;
    lilv_instance_activate (instance);
    active = true;
}

// While free-wheeling, the worker runs its jobs synchronously, and any input control designated
// lv2:freeWheeling is set to 1 (or to 0 when turned off).
void Instance::setFreeWheeling (bool on)
{
    jobs->setSynchronous (on);
    for (const auto& port : desc.ports)
        if (port.type == PortType::control && port.isInput
            && port.designation == "http://lv2plug.in/ns/lv2core#freeWheeling")
            controls[port.index] = on ? 1.0f : 0.0f;
}

// Calling it twice, or without an instance, does nothing.
void Instance::deactivate()
{
    if (! active || instance == nullptr)
        return;
    lilv_instance_deactivate (instance);
    active = false;
}

// channel counts audio outputs in port order, not port indices: with port 0 an input and ports 1
// and 2 outputs, channel 1 is port 2. Out of range gives nullptr.
const float* Instance::output (int channel) const
{
    if (channel < 0 || channel >= (int) audioOutputs.size())
        return nullptr;
    return audioBuffers[audioOutputs[(size_t) channel]].data();
}

// The latency port's value as the plug-in last wrote it; nullopt when the plug-in has no such
// port.
std::optional<float> Instance::latency() const
{
    if (const auto* port = desc.latencyPort())
        return controls[port->index];
    return std::nullopt;
}

// The first control port with this symbol, input or output; nullopt when none matches.
std::optional<float> Instance::control (const std::string& symbol) const
{
    for (const auto& port : desc.ports)
        if (port.type == PortType::control && port.symbol == symbol)
            return controls[port.index];
    return std::nullopt;
}

// Forges one sequence into the event input's buffer: the position first, then the parameters,
// requests and MIDI sorted by frame. Returns false when anything did not fit, and run then grows
// the buffer. Frames are clamped to the block's last frame; with frames 256, an event at 300 lands
// on 255, and with frames 0 every event lands on 0.
bool Instance::writeEvents (uint32_t frames, const BlockEvents& events)
{
    auto& buffer = atomBuffers[(size_t) eventInput];
    // The buffer size counts 8-byte units, so it is multiplied by 8 to get bytes.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (buffer.data()), buffer.size() * 8);
    LV2_Atom_Forge_Frame sequence;
    // Unit 0 leaves the event times in audio frames.
    bool ok = lv2_atom_forge_sequence_head (&forge, &sequence, 0) != 0;
    const auto clampFrame = [&] (uint32_t f) { return (int64_t) std::min (f, frames == 0 ? 0u : frames - 1); };

    if (const auto& p = events.position; p && ok)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        ok = lv2_atom_forge_object (&forge, &object, 0, ids->position) != 0;
        lv2_atom_forge_key (&forge, ids->frame);
        lv2_atom_forge_long (&forge, p->frame);
        lv2_atom_forge_key (&forge, ids->speed);
        lv2_atom_forge_float (&forge, p->speed);
        lv2_atom_forge_key (&forge, ids->bar);
        lv2_atom_forge_long (&forge, p->bar);
        lv2_atom_forge_key (&forge, ids->barBeat);
        // barBeat and beatsPerMinute are held as doubles but sent as float atoms.
        lv2_atom_forge_float (&forge, (float) p->barBeat);
        lv2_atom_forge_key (&forge, ids->beatUnit);
        lv2_atom_forge_int (&forge, p->beatUnit);
        lv2_atom_forge_key (&forge, ids->beatsPerBar);
        lv2_atom_forge_float (&forge, p->beatsPerBar);
        lv2_atom_forge_key (&forge, ids->beatsPerMinute);
        lv2_atom_forge_float (&forge, (float) p->beatsPerMinute);
        // time:beat is written only when the host has it.
        if (p->beat)
        {
            lv2_atom_forge_key (&forge, ids->beat);
            ok = lv2_atom_forge_double (&forge, *p->beat) != 0 && ok;
        }
        // The object is closed only when it fit; otherwise ok stays false, the sequence is not
        // closed either, and run treats the block as not fitting.
        if (ok)
            lv2_atom_forge_pop (&forge, &object);
    }

    // Parameters, then requests, then notes at the same frame, each kind in its given order.
    enum Kind
    {
        // The order of the enumerators is the order at equal frames: set before get before note.
        set,
        get,
        note
    };
    // One event to write: its clamped frame, its kind, and its index into that kind's vector in
    // events.
    struct Item
    {
        int64_t frame;
        Kind kind;
        size_t index;
    };
    std::vector<Item> items;
    for (size_t i = 0; i < events.parameters.size(); ++i)
        items.push_back ({ clampFrame (events.parameters[i].frame), set, i });
    for (size_t i = 0; i < events.gets.size(); ++i)
        items.push_back ({ clampFrame (events.gets[i].frame), get, i });
    for (size_t i = 0; i < events.midi.size(); ++i)
        items.push_back ({ clampFrame (events.midi[i].frame), note, i });
    // The stable sort keeps the given order within one frame and kind. A set at frame 10 listed
    // after a note at frame 10 is still written before that note.
    std::stable_sort (items.begin(), items.end(), [] (const Item& a, const Item& b) {
        return a.frame != b.frame ? a.frame < b.frame : a.kind < b.kind;
    });

    auto& urids = world.urids();
    for (const auto& item : items)
    {
        // After the first failure nothing more is written, so the caller sees false and can grow
        // the buffer.
        if (! ok)
            break;
        ok = lv2_atom_forge_frame_time (&forge, item.frame) != 0;
        if (item.kind == set)
        {
            const auto& p = events.parameters[item.index];
            LV2_Atom_Forge_Frame object;
            ok = ok && lv2_atom_forge_object (&forge, &object, 0, ids->patchSet) != 0;
            lv2_atom_forge_key (&forge, ids->patchProperty);
            lv2_atom_forge_urid (&forge, urids.map (p.uri));
            lv2_atom_forge_key (&forge, ids->patchValue);
            // Numbers are converted to the atom type the parameter expects: an int value is
            // rounded (2.5 becomes 3), a bool is true for any non-zero value, a long is rounded,
            // and a double is widened.
            switch (p.type)
            {
                case ValueType::floatValue: ok = ok && lv2_atom_forge_float (&forge, p.value) != 0; break;
                case ValueType::intValue:
                    ok = ok && lv2_atom_forge_int (&forge, (int32_t) std::lround (p.value)) != 0;
                    break;
                case ValueType::boolValue: ok = ok && lv2_atom_forge_bool (&forge, p.value != 0.0f) != 0; break;
                case ValueType::longValue: ok = ok && lv2_atom_forge_long (&forge, std::llround (p.value)) != 0; break;
                case ValueType::doubleValue: ok = ok && lv2_atom_forge_double (&forge, p.value) != 0; break;
            }
            if (ok)
                lv2_atom_forge_pop (&forge, &object);
        }
        else if (item.kind == get)
        {
            const auto& g = events.gets[item.index];
            LV2_Atom_Forge_Frame object;
            ok = ok && lv2_atom_forge_object (&forge, &object, 0, ids->patchGet) != 0;
            // Subject and property are written only when given; a Get with neither asks the
            // plug-in for all of its properties.
            if (g.subject)
            {
                lv2_atom_forge_key (&forge, ids->patchSubject);
                ok = ok && lv2_atom_forge_urid (&forge, urids.map (*g.subject)) != 0;
            }
            if (g.property)
            {
                lv2_atom_forge_key (&forge, ids->patchProperty);
                ok = ok && lv2_atom_forge_urid (&forge, urids.map (*g.property)) != 0;
            }
            if (ok)
                lv2_atom_forge_pop (&forge, &object);
        }
        else
        {
            const auto& bytes = events.midi[item.index].bytes;
            // The raw MIDI bytes become the body of one midi:MidiEvent atom.
            ok = ok && lv2_atom_forge_atom (&forge, (uint32_t) bytes.size(), ids->midiEvent) != 0
                && lv2_atom_forge_write (&forge, bytes.data(), (uint32_t) bytes.size()) != 0;
        }
    }
    if (ok)
        lv2_atom_forge_pop (&forge, &sequence);
    return ok;
}

// Checks the block length, writes the events (growing the input once when they do not fit),
// prepares the atom outputs, runs the plug-in and its worker, then collects what the plug-in
// wrote. A plug-in without an event input accepts only a block with no events at all.
bool Instance::run (uint32_t frames, const BlockEvents& events, std::string& error)
{
    if (frames > opts.maxBlockLength)
    {
        error = "block of " + std::to_string (frames) + " frames is longer than the maximum "
            + std::to_string (opts.maxBlockLength);
        return false;
    }
    if (eventInput >= 0 && ! writeEvents (frames, events))
    {
        // The events did not fit: grow the input to hold them and try once more.
        size_t need = 1024;
        // Estimates the needed bytes: 1024, plus each MIDI message's length and 32, plus 80 per
        // set or get. Two 3-byte notes and one set need 1024 + 70 + 80 = 1174 bytes, or 147 units;
        // the buffer becomes the larger of twice its size and its size plus 147.
        for (const auto& m : events.midi)
            need += m.bytes.size() + 32;
        need += (events.parameters.size() + events.gets.size()) * 80;
        auto& buffer = atomBuffers[(size_t) eventInput];
        buffer.assign (std::max (buffer.size() * 2, (need + 7) / 8 + buffer.size()), 0);
        // assign may move the storage, so the port is connected again to the buffer's new address.
        lilv_instance_connect_port (instance, (uint32_t) eventInput, buffer.data());
        if (! writeEvents (frames, events))
        {
            error = "the block's events do not fit into the event input";
            return false;
        }
    }
    else if (eventInput < 0
             && (events.position || ! events.parameters.empty() || ! events.gets.empty() || ! events.midi.empty()))
    {
        error = "the plug-in has no event input";
        return false;
    }

    for (const auto index : atomOutputs)
    {
        // An output sequence starts as a Chunk whose size is the space the plug-in may fill.
        auto* atom = reinterpret_cast<LV2_Atom*> (atomBuffers[index].data());
        // A Chunk whose size is the free space tells the plug-in how much it may write; the
        // plug-in replaces it with its sequence.
        atom->type = ids->atomChunk;
        atom->size = (uint32_t) (atomBuffers[index].size() * 8 - sizeof (LV2_Atom));
    }

    // The observer brackets each call into the plug-in: the run itself and, below, the delivery of
    // worker responses.
    if (runObserver != nullptr)
        runObserver->beforeRun();
    lilv_instance_run (instance, frames);
    if (runObserver != nullptr)
        runObserver->afterRun();
    // Pending jobs are done synchronously first, then their responses are handed to the plug-in
    // within the same call of run.
    if (hasWorker)
    {
        jobs->doSynchronousWork();
        if (runObserver != nullptr)
            runObserver->beforeRun();
        jobs->deliverResponses();
        if (runObserver != nullptr)
            runObserver->afterRun();
    }
    // outEvents is replaced on each run, so it holds only this block's output.
    readOutputEvents();
    return true;
}

// Reads a numeric atom only when both its type and its size match one of the five number types,
// and returns it as a float with the type it came as. A long or double beyond float precision is
// rounded: a Long of 16777217 reads as 16777216.
std::optional<std::pair<float, ValueType>> Instance::readNumber (const LV2_Atom& atom) const
{
    // An atom's body directly follows its header.
    const auto* body = &atom + 1;
    if (atom.type == ids->atomFloat && atom.size == sizeof (float))
        return std::pair { *reinterpret_cast<const float*> (body), ValueType::floatValue };
    if (atom.type == ids->atomInt && atom.size == sizeof (int32_t))
        return std::pair { (float) *reinterpret_cast<const int32_t*> (body), ValueType::intValue };
    if (atom.type == ids->atomBool && atom.size == sizeof (int32_t))
        return std::pair { *reinterpret_cast<const int32_t*> (body) != 0 ? 1.0f : 0.0f, ValueType::boolValue };
    if (atom.type == ids->atomLong && atom.size == sizeof (int64_t))
        return std::pair { (float) *reinterpret_cast<const int64_t*> (body), ValueType::longValue };
    if (atom.type == ids->atomDouble && atom.size == sizeof (double))
        return std::pair { (float) *reinterpret_cast<const double*> (body), ValueType::doubleValue };
    return std::nullopt;
}

// Clears outEvents, then walks each atom output's sequence, keeping MIDI messages and numeric
// patch:Set values and counting StateChanged objects and unreadable Sets. Output still marked as a
// Chunk, or a sequence claiming more than its buffer holds, is skipped. Negative event times are
// clamped to frame 0.
void Instance::readOutputEvents()
{
    outEvents = {};
    auto& urids = world.urids();
    for (const auto index : atomOutputs)
    {
        const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*> (atomBuffers[index].data());
        if (seq->atom.type != ids->atomSequence || seq->atom.size > atomBuffers[index].size() * 8 - sizeof (LV2_Atom))
            continue;
        LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
        {
            const auto frame = (uint32_t) std::max<int64_t> (0, ev->time.frames);
            if (ev->body.type == ids->midiEvent)
            {
                const auto* bytes = reinterpret_cast<const uint8_t*> (&ev->body + 1);
                outEvents.midi.push_back ({ frame, std::vector<uint8_t> (bytes, bytes + ev->body.size) });
            }
            else if (ev->body.type == ids->atomObject || ev->body.type == ids->atomBlank)
            {
                const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&ev->body);
                // A StateChanged object is counted and is then skipped by the patch:Set test
                // below.
                if (object->body.otype == ids->stateChanged)
                    ++outEvents.stateChanged;
                if (object->body.otype != ids->patchSet)
                    continue;
                const LV2_Atom* property = nullptr;
                const LV2_Atom* value = nullptr;
                lv2_atom_object_get (object, ids->patchProperty, &property, ids->patchValue, &value, 0);
                const auto number = value == nullptr ? std::nullopt : readNumber (*value);
                // A Set without a URID property or without a numeric value is only counted.
                if (property == nullptr || property->type != ids->atomUrid || ! number)
                {
                    ++outEvents.otherPatchSets;
                    continue;
                }
                outEvents.parameters.push_back ({ frame,
                                                  urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body),
                                                  number->first, number->second });
            }
        }
    }
}

namespace
{

// Supplies the value of each input control port while the state is saved; userData is the pair of
// the instance and the URID of atom:Float. Other symbols get size 0, type 0 and nullptr.
const void* portValue (const char* symbol, void* userData, uint32_t* size, uint32_t* type)
{
    auto* self = static_cast<std::pair<const Instance*, LV2_URID>*> (userData);
    for (const auto& port : self->first->description().ports)
        if (port.type == PortType::control && port.isInput && port.symbol == symbol)
        {
            // A pointer to a local would dangle once the function returns; the static thread_local
            // keeps the value valid until the next call on the same thread.
            static thread_local float value;
            // control(symbol) has a value here, because a control port with this symbol was just
            // found.
            value = *self->first->control (symbol);
            *size = sizeof (float);
            *type = self->second;
            return &value;
        }
    *size = 0;
    *type = 0;
    return nullptr;
}

// The state's subject and base; only the plug-in's properties matter when it is read back.
constexpr const char* stateUri = "urn:virl-host:state";
constexpr const char* stateBase = nullptr;

} // namespace

// Builds a state from the running instance, reading input controls through portValue, writes it as
// Turtle under stateUri, and prepends the prefix declarations. On any failure it returns nullopt
// with error set.
std::optional<std::string> Instance::saveState (std::string& error)
{
    auto& urids = world.urids();
    // portValue is called only during lilv_state_new_from_instance, so a context on the stack
    // lasts long enough.
    std::pair<const Instance*, LV2_URID> context { this, ids->atomFloat };
    LilvState* state =
        lilv_state_new_from_instance (plugin, instance, urids.mapFeature(), nullptr, nullptr, nullptr, nullptr,
                                      portValue, &context, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    if (state == nullptr)
    {
        error = "the plug-in gave no state";
        return std::nullopt;
    }
    char* text =
        lilv_state_to_string (world.lilv(), urids.mapFeature(), urids.unmapFeature(), state, stateUri, stateBase);
    // The state is freed before the text is checked, so it is released on both paths.
    lilv_state_free (state);
    if (text == nullptr)
    {
        error = "the state could not be written as Turtle";
        return std::nullopt;
    }
    // lilv writes prefixed names without declaring the prefixes; declare them so the file is plain Turtle.
    std::string result = "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                         "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                         "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                         "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                         "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                         "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                         "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";
    result += text;
    // The text was allocated by lilv and is copied into result before it is released with
    // lilv_free.
    lilv_free (text);
    return result;
}

// Parses the Turtle, refuses a state that names another plug-in or none, then restores it; input
// control values are written into controls by the setValue callback below.
bool Instance::restoreState (const std::string& turtle, std::string& error)
{
    auto& urids = world.urids();
    LilvState* state = lilv_state_new_from_string (world.lilv(), urids.mapFeature(), turtle.c_str());
    if (state == nullptr)
    {
        error = "not an LV2 state";
        return false;
    }
    const LilvNode* owner = lilv_state_get_plugin_uri (state);
    if (owner == nullptr || desc.uri != lilv_node_as_uri (owner))
    {
        error = "the state belongs to another plug-in: " + std::string (owner ? lilv_node_as_uri (owner) : "(none)");
        lilv_state_free (state);
        return false;
    }
    // Input control values come back through the host, which owns the ports' storage.
    const auto setValue = [] (const char* symbol, void* userData, const void* value, uint32_t size, uint32_t type) {
        auto* self = static_cast<Instance*> (userData);
        // Only float values of exactly float size are taken; any other port value is ignored.
        if (size != sizeof (float) || type != self->ids->atomFloat)
            return;
        for (const auto& port : self->desc.ports)
            if (port.type == PortType::control && port.isInput && port.symbol == symbol)
                std::memcpy (&self->controls[port.index], value, sizeof (float));
    };
    lilv_state_restore (state, instance, setValue, this, 0, features.data());
    lilv_state_free (state);
    return true;
}

} // namespace vh
