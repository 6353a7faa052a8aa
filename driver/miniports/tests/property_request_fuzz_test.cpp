// A fixed-seed stream of random and boundary KS requests from a user-mode process to every filter
// of the started driver, the converter and wave-in devices installed as well: the property sets
// each filter registers (filter and node items), ids
// around each set's range, GET, SET, basic-support and odd verbs, value sizes from 0 to well past
// each record, null and short buffers, node ids out of range, and I/O control codes nobody serves.
// After every request: no machine fault, no more bytes reported than the buffer holds, a
// successful GET wrote every byte it reported, and a refused request left "Settings" and what the
// filters answer unchanged (the analog device's private items, the other topologies' private
// sets and the addressed node).
//
// KLEVRA_FUZZ_REQUESTS sets the number of requests per board (a longer run), KLEVRA_FUZZ_SEED the
// seed; the test prints requests, seconds and faults.
#include <ks.h>
#include <ksmedia.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "booted_card_fixture.h"
#include "klevra_control.h"
#include "machine/fault_log.h"
#include "portcls/audio_stack.h"
#include "user_ks_client.h"
#include "device_settings_path.h"

namespace miniportstest {
namespace {

using Bytes = std::vector<UCHAR>;

const uint64_t kDefaultSeed = 0x6B6C657672615FULL;
const uint64_t kDefaultRequests = 800;

uint64_t FromEnvironment(const char *name, uint64_t fallback) {
    const char *text = std::getenv(name);
    return text != nullptr && *text != 0 ? std::strtoull(text, nullptr, 0) : fallback;
}

struct Item {
    GUID set;
    ULONG id;
    ULONG flags;
};

// One filter of the card, open in the fuzzing process, with what its descriptor registers.
struct Target {
    std::u16string subdevice;
    std::unique_ptr<UserKsClient> client;
    std::vector<Item> filterItems;
    std::vector<std::vector<Item>> nodeItems;  // by node id
    ULONG nodeCount = 0;
};

void CollectItems(const PCAUTOMATION_TABLE *table, std::vector<Item> *items) {
    if (table == nullptr) return;
    const ULONG stride = table->PropertyItemSize != 0 ? table->PropertyItemSize : sizeof(PCPROPERTY_ITEM);
    for (ULONG i = 0; i < table->PropertyCount; ++i) {
        const auto *item = reinterpret_cast<const PCPROPERTY_ITEM *>(reinterpret_cast<const BYTE *>(table->Properties) +
                                                                     size_t(stride) * i);
        if (item->Set != nullptr) items->push_back({*item->Set, item->Id, item->Flags});
    }
}

// Private items whose GET has no side effect: together with "Settings" they are what a refused
// request must leave as it was. (Items 9, 10, 16, 36, 44 and 115 answer once per query.)
const ULONG kProbedControlItems[] = {1,  2,  3,  4,  5,  11, 12, 17, 30,  31,  33,  34,  35,  37,  38,
                                     42, 43, 45, 48, 49, 51, 61, 64, 104, 105, 106, 107, 114, 118, 129};
const ULONG kProbedNodeItems[] = {KSPROPERTY_AUDIO_VOLUMELEVEL, KSPROPERTY_AUDIO_MUX_SOURCE, KSPROPERTY_AUDIO_MUTE,
                                  KSPROPERTY_AUDIO_AGC, KSPROPERTY_AUDIO_LOUDNESS};

// Sizes around the records of the sets, and past them.
const ULONG kValueSizes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  11, 12,  16,  17,  18,  19,   20,   23,
                             24, 28, 31, 32, 39, 40, 52, 64, 67, 68, 259, 260, 515, 516, 1024, 4096, 65536};
const ULONG kRoomySizes[] = {64, 260, 516, 1024, 4096};
const ULONG kVerbs[] = {KSPROPERTY_TYPE_GET,
                        KSPROPERTY_TYPE_SET,
                        KSPROPERTY_TYPE_BASICSUPPORT,
                        KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET,
                        0,
                        KSPROPERTY_TYPE_SETSUPPORT,
                        KSPROPERTY_TYPE_RELATIONS,
                        KSPROPERTY_TYPE_DEFAULTVALUES,
                        0xFFFFFFFF};

class PropertyRequestFuzz : public BootedCard, public ::testing::WithParamInterface<const char *> {
protected:
    ~PropertyRequestFuzz() override {
        targets_.clear();
        probe_.reset();
    }

    void StartAll() {
        Plug(GetParam());
        Preset(u"ConvMiniport", 1);
        Preset(u"WaveInMiniport", 1);
        ASSERT_EQ(Boot(), STATUS_SUCCESS);
        for (const std::u16string &path : CardFilterPaths()) {
            Target target;
            target.subdevice = path.substr(path.rfind(u'\\') + 1);
            std::unique_ptr<pcsim::KsFilter> filter;
            ASSERT_EQ(pcsim::KsFilter::Open(Fdo(), target.subdevice, &filter), STATUS_SUCCESS);
            const PCFILTER_DESCRIPTOR *d = filter->Descriptor();
            CollectItems(d->AutomationTable, &target.filterItems);
            target.nodeCount = d->NodeCount;
            target.nodeItems.resize(d->NodeCount);
            for (ULONG n = 0; n < d->NodeCount; ++n) {
                const auto *node = reinterpret_cast<const PCNODE_DESCRIPTOR *>(
                    reinterpret_cast<const BYTE *>(d->Nodes) +
                    size_t(d->NodeSize ? d->NodeSize : sizeof(PCNODE_DESCRIPTOR)) * n);
                CollectItems(node->AutomationTable, &target.nodeItems[n]);
            }
            target.client = std::make_unique<UserKsClient>("fuzz.exe", path);
            ASSERT_EQ(target.client->Opened(), STATUS_SUCCESS);
            targets_.push_back(std::move(target));
        }
        ASSERT_FALSE(targets_.empty());
        for (const char16_t *subdevice : {u"CP_Topology", u"WI_Topology"}) {
            bool found = false;
            for (const Target &t : targets_) found |= t.subdevice == subdevice;
            EXPECT_TRUE(found) << "the converter and wave-in filters are fuzzed too";
        }
        probe_ = std::make_unique<UserKsClient>("probe.exe", CardFilterPath(u"AA_Topology"));
        ASSERT_EQ(probe_->Opened(), STATUS_SUCCESS);
        for (int i = 0; i < 4; ++i) events_.push_back(targets_.front().client->NewEvent());
    }

    // Every value under the device's "Settings" key and its sub keys.
    std::string SettingsSnapshot() {
        std::u16string path;
        if (!NT_SUCCESS(testnodes::DeviceSettingsPath(session_->Pdo(), &path))) return "no driver key";
        machine::RegistryHive &hive = session_->Root().Registry();
        std::string out;
        Walk(hive, hive.OpenKey(hive.Root(), path), &out);
        return out;
    }
    static void Walk(machine::RegistryHive &hive, const machine::RegistryHive::KeyPtr &key, std::string *out) {
        if (!key) return;
        for (size_t i = 0; i < hive.ValueCount(key); ++i) {
            auto value = hive.ValueAt(key, i);
            if (!value) continue;
            out->append(value->name.begin(), value->name.end());
            out->push_back(char(value->type));
            out->append(value->data.begin(), value->data.end());
            out->push_back('\n');
        }
        for (size_t i = 0; i < hive.SubKeyCount(key); ++i) {
            auto sub = hive.SubKeyAt(key, i);
            if (!sub) continue;
            out->append("[");
            out->append(sub->begin(), sub->end());
            out->append("]");
            Walk(hive, hive.OpenKey(key, *sub), out);
        }
    }

    // Without a target: what the analog device answers to side-effect-free GETs of its private
    // set, and the other filters to GETs of theirs (none of those has a side effect). With one:
    // what the target's node answers to its value GETs, channels 0 and 1.
    std::string FilterSnapshot(const Target *target, ULONG node) {
        std::string out;
        Bytes value(512);
        for (ULONG id : kProbedControlItems) {
            if (target != nullptr) break;
            std::fill(value.begin(), value.end(), 0);
            ULONG_PTR got = 0;
            const NTSTATUS status = probe_->Control(id, KSPROPERTY_TYPE_GET, value.data(), ULONG(value.size()), &got);
            Append(&out, id, status, value, got);
        }
        for (const Target &other : targets_) {
            if (target != nullptr) break;
            for (const Item &item : other.filterItems) {
                if (item.set == KSPROPSETID_Audio || item.set == DriverControlPropertySet ||
                    (item.flags & KSPROPERTY_TYPE_GET) == 0)
                    continue;
                KSPROPERTY request = {item.set, item.id, KSPROPERTY_TYPE_GET};
                std::fill(value.begin(), value.end(), 0);
                ULONG_PTR got = 0;
                const NTSTATUS status =
                    other.client->Request(&request, sizeof(request), value.data(), ULONG(value.size()), &got);
                Append(&out, item.id, status, value, got);
            }
        }
        if (target == nullptr || node >= target->nodeCount) return out;
        for (const Item &item : target->nodeItems[node]) {
            if (item.set != KSPROPSETID_Audio) continue;
            bool probed = false;
            for (ULONG id : kProbedNodeItems) probed |= id == item.id;
            if (!probed) continue;
            for (LONG channel : {0, 1}) {
                KSNODEPROPERTY_AUDIO_CHANNEL request = {};
                request.NodeProperty.Property.Set = item.set;
                request.NodeProperty.Property.Id = item.id;
                request.NodeProperty.Property.Flags = KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_TOPOLOGY;
                request.NodeProperty.NodeId = node;
                request.Channel = channel;
                std::fill(value.begin(), value.end(), 0);
                ULONG_PTR got = 0;
                const NTSTATUS status = target->client->Request(&request, sizeof(request), value.data(), 8, &got);
                Append(&out, item.id, status, value, got);
            }
        }
        return out;
    }
    static void Append(std::string *out, ULONG id, NTSTATUS status, const Bytes &value, ULONG_PTR got) {
        char head[48];
        std::snprintf(head, sizeof(head), "%u:%08X:%zu:", id, unsigned(status), size_t(got));
        out->append(head);
        out->append(value.begin(), value.begin() + std::min<size_t>(got, value.size()));
        out->push_back('\n');
    }

    static size_t Weight(const Target &target) {
        size_t items = target.filterItems.size();
        for (const auto &node : target.nodeItems) items += node.size();
        return items != 0 ? 8 : 1;
    }

    std::vector<Target> targets_;
    std::unique_ptr<UserKsClient> probe_;
    std::vector<HANDLE> events_;
};

// One generated request: the KSPROPERTY (or longer) header and the value buffer.
struct Generated {
    Target *target;
    Bytes request;
    ULONG valueSize;
    bool nullValue;
    bool ioctl;  // an I/O control code other than IOCTL_KS_PROPERTY
    ULONG code;
    ULONG verb;
    ULONG node;  // addressed node, or KSFILTER_NODE
    Bytes value;
};

TEST_P(PropertyRequestFuzz, RandomRequestsKeepTheDriverHonestAndUnchangedWhenRefused) {
    ASSERT_NO_FATAL_FAILURE(StartAll());
    const uint64_t seed = FromEnvironment("KLEVRA_FUZZ_SEED", kDefaultSeed);
    const uint64_t count = FromEnvironment("KLEVRA_FUZZ_REQUESTS", kDefaultRequests);
    std::mt19937_64 rng(seed ^ std::hash<std::string>()(GetParam()));
    auto pick = [&rng](size_t n) { return size_t(rng() % n); };
    machine::FaultLog::Current().Clear();
    size_t totalWeight = 0;
    for (const Target &target : targets_) totalWeight += Weight(target);

    uint64_t refused = 0, answered = 0, verified = 0, faults = 0;
    std::string settings = SettingsSnapshot();
    std::string state = FilterSnapshot(nullptr, KSFILTER_NODE);
    const auto began = std::chrono::steady_clock::now();

    for (uint64_t n = 0; n < count; ++n) {
        Generated g = {};
        // Filters that register items get most of the stream; the others still see some.
        size_t slot = pick(totalWeight);
        for (g.target = &targets_.front(); slot >= Weight(*g.target); ++g.target) slot -= Weight(*g.target);
        g.node = KSFILTER_NODE;
        // The item: one the filter or a node registers, an id around it, or a set nobody serves.
        Item item = {KSPROPSETID_Audio, ULONG(pick(64)), 0};
        const size_t kind = pick(100);
        const bool toNode = g.target->nodeCount != 0 && kind >= 45 && kind < 85;
        if (toNode) {
            g.node = ULONG(pick(g.target->nodeCount));
            if (pick(10) == 0) g.node = g.target->nodeCount + ULONG(pick(3));
            if (pick(40) == 0) g.node = 0xFFFFFFFF;
            const auto &items = g.target->nodeItems[std::min(g.node, g.target->nodeCount - 1)];
            if (!items.empty()) item = items[pick(items.size())];
        } else if (kind < 85 && !g.target->filterItems.empty()) {
            item = g.target->filterItems[pick(g.target->filterItems.size())];
        } else if (kind >= 95) {
            g.ioctl = true;
        }
        if (kind >= 85 && kind < 95) {
            static const GUID kOther = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
            item.set = pick(2) == 0 ? kOther : DriverControlPropertySet;
            item.id = ULONG(pick(140));
        }
        const size_t shift = pick(12);
        if (shift == 0) item.id += ULONG(pick(3)) + 1;
        if (shift == 1) item.id -= ULONG(pick(3)) + 1;
        if (shift == 2 && pick(4) == 0) item.id = ULONG(rng());
        // The verb: mostly GET and SET, then the rest.
        g.verb =
            pick(5) != 0 ? (pick(2) == 0 ? KSPROPERTY_TYPE_GET : KSPROPERTY_TYPE_SET) : kVerbs[pick(std::size(kVerbs))];
        if (toNode && pick(12) != 0) g.verb |= KSPROPERTY_TYPE_TOPOLOGY;

        KSNODEPROPERTY_AUDIO_CHANNEL header = {};
        header.NodeProperty.Property.Set = item.set;
        header.NodeProperty.Property.Id = item.id;
        header.NodeProperty.Property.Flags = g.verb;
        header.NodeProperty.NodeId = g.node;
        header.Channel = pick(4) != 0 ? LONG(pick(2)) : LONG(pick(4)) - 2;
        ULONG headerSize = toNode ? (pick(3) == 0 ? sizeof(KSNODEPROPERTY) : sizeof(header)) : sizeof(KSPROPERTY);
        if (pick(25) == 0) headerSize = ULONG(pick(sizeof(KSPROPERTY)));   // short
        if (pick(25) == 0) headerSize = sizeof(header) + ULONG(pick(64));  // trailing instance bytes
        g.request.assign(headerSize, 0);
        if (headerSize != 0) std::memcpy(g.request.data(), &header, std::min<size_t>(headerSize, sizeof(header)));
        for (size_t i = sizeof(header); i < headerSize; ++i) g.request[i] = UCHAR(rng());

        g.valueSize =
            pick(2) == 0 ? kRoomySizes[pick(std::size(kRoomySizes))] : kValueSizes[pick(std::size(kValueSizes))];
        if (pick(10) == 0) g.valueSize = ULONG(pick(600));
        g.nullValue = g.valueSize != 0 && pick(30) == 0;
        g.value.assign(g.valueSize, 0);
        const size_t fill = pick(6);
        for (ULONG i = 0; i < g.valueSize; ++i) {
            switch (fill) {
                case 0:
                    g.value[i] = 0;
                    break;
                case 1:
                    g.value[i] = 0xFF;
                    break;
                case 2:
                    g.value[i] = i % 4 == 3 ? 0x80 : 0;
                    break;  // bit 31 of each word: a selection
                case 3:
                    g.value[i] = i % 4 == 0 ? UCHAR(pick(24)) : 0;
                    break;  // small words
                default:
                    g.value[i] = UCHAR(rng());
                    break;
            }
        }
        // Now and then the value names an event the process holds (item 109).
        if (g.valueSize >= 8 && pick(4) == 0) {
            const ULONGLONG handle = ULONGLONG(ULONG_PTR(events_[pick(events_.size())]));
            std::memcpy(g.value.data(), &handle, 8);
        }
        g.code = g.ioctl ? ULONG(rng()) : IOCTL_KS_PROPERTY;
        if (g.ioctl && pick(2) == 0) g.code = CTL_CODE(ULONG(pick(0x40)), ULONG(pick(0x900)), ULONG(pick(4)), 0);

        // The addressed node's values, to compare with after a refusal.
        const bool probeNode = toNode && g.node < g.target->nodeCount && !g.target->nodeItems[g.node].empty();
        const std::string nodeBefore = probeNode ? FilterSnapshot(g.target, g.node) : std::string();

        // Send it; a GET is sent with the buffer pre-filled, and answered ones again with the
        // complementary fill.
        const bool get = (g.verb & ~KSPROPERTY_TYPE_TOPOLOGY) == KSPROPERTY_TYPE_GET && !g.ioctl;
        if (get) std::fill(g.value.begin(), g.value.end(), UCHAR(0xA5));
        Bytes first = g.value;
        ULONG_PTR reported = 0;
        const NTSTATUS status = g.target->client->Ioctl(g.code, g.request.data(), ULONG(g.request.size()),
                                                        g.nullValue ? nullptr : first.data(), g.valueSize, &reported);
        std::ostringstream what;
        what << "request " << n << " to " << std::string(g.target->subdevice.begin(), g.target->subdevice.end())
             << " code 0x" << std::hex << g.code << " id " << std::dec << item.id << " verb 0x" << std::hex << g.verb
             << " node " << std::dec << int(g.node) << " size " << g.valueSize << (g.nullValue ? " (null)" : "")
             << " -> 0x" << std::hex << unsigned(status) << std::dec;

        if (machine::FaultLog::Current().Count() != 0) {
            ++faults;
            ADD_FAILURE() << what.str() << ": machine fault " << machine::FaultLog::Current().Take().front();
        }
        // A size query (STATUS_BUFFER_OVERFLOW) reports the size it needs and writes nothing.
        if (status != STATUS_BUFFER_OVERFLOW && reported > g.valueSize) {
            ++faults;
            ADD_FAILURE() << what.str() << ": reports " << reported << " bytes of a " << g.valueSize << "-byte buffer";
        }
        if (NT_SUCCESS(status)) {
            ++answered;
            if (get && reported != 0 && !g.nullValue) {
                Bytes second(g.valueSize, UCHAR(0x5A));
                ULONG_PTR again = 0;
                const NTSTATUS repeat = g.target->client->Ioctl(g.code, g.request.data(), ULONG(g.request.size()),
                                                                second.data(), g.valueSize, &again);
                if (repeat == status && again == reported) {
                    ++verified;
                    for (ULONG_PTR i = 0; i < reported; ++i) {
                        if (first[i] == 0xA5 && second[i] == 0x5A) {
                            ++faults;
                            ADD_FAILURE()
                                << what.str() << ": reports " << reported << " bytes, byte " << i << " never written";
                            break;
                        }
                    }
                }
            }
            settings = SettingsSnapshot();
            state = FilterSnapshot(nullptr, KSFILTER_NODE);
            continue;
        }
        ++refused;
        const std::string settingsAfter = SettingsSnapshot();
        if (settingsAfter != settings) {
            ++faults;
            ADD_FAILURE() << what.str() << ": refused, but \"Settings\" changed";
            settings = settingsAfter;
        }
        const std::string stateAfter = FilterSnapshot(nullptr, KSFILTER_NODE);
        if (stateAfter != state) {
            ++faults;
            ADD_FAILURE() << what.str() << ": refused, but the device answers differently";
            state = stateAfter;
        }
        if (!nodeBefore.empty() && FilterSnapshot(g.target, g.node) != nodeBefore) {
            ++faults;
            ADD_FAILURE() << what.str() << ": refused, but the node answers differently";
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf(
        "[ fuzz     ] board %s seed 0x%llx: %llu requests (%llu answered, %llu refused, %llu GETs checked "
        "twice) in %.2f s, %llu faults\n",
        GetParam(), static_cast<unsigned long long>(seed), static_cast<unsigned long long>(count),
        static_cast<unsigned long long>(answered), static_cast<unsigned long long>(refused),
        static_cast<unsigned long long>(verified), seconds, static_cast<unsigned long long>(faults));
    EXPECT_EQ(faults, 0u);
    EXPECT_GT(answered, count / 20) << "the stream should reach the handlers, not only the dispatcher";
}

// A board with the S/PDIF and AC'97 paths, the HDMI board, and boards H and L.
INSTANTIATE_TEST_SUITE_P(Boards, PropertyRequestFuzz, ::testing::Values("A", "D", "H", "L"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

}  // namespace
}  // namespace miniportstest
