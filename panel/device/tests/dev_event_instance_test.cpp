// The device-event broadcaster: every notify method reaches its handler on every listener in
// registration order; the sender-skipping ones skip the sender; listeners that come and go during
// a broadcast are met as the list stands when their turn comes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dev_event_instance.h"
#include "dev_event_notify.h"

namespace {

// A listener that writes "<name>:<handler>(<arguments>)" to a shared journal and can run an
// action from inside one handler.
class Recorder : public CDevEventNotify {
public:
    Recorder(std::vector<std::string> *journal, std::string name) : journal_(journal), name_(std::move(name)) {}

    std::function<void()> onChangSpk;

    void OnChangSpk() override {
        Note("OnChangSpk()");
        if (onChangSpk) onChangSpk();
    }
    void OnChangeInput() override { Note("OnChangeInput()"); }
    int OnCallbackVistaMixer(int message, int w1, int w2, int w3, int w4) override {
        Note("OnCallbackVistaMixer(" + Ints({message, w1, w2, w3, w4}) + ")");
        return 1;
    }
    void OnChangeSpdif(int status) override { Note("OnChangeSpdif(" + Ints({status}) + ")"); }
    void OnChangeDspFunction() override { Note("OnChangeDspFunction()"); }
    void OnRefresh(int value) override { Note("OnRefresh(" + Ints({value}) + ")"); }
    void OnMixerChange() override { Note("OnMixerChange()"); }
    void OnChangeHookEnable(int value) override { Note("OnChangeHookEnable(" + Ints({value}) + ")"); }
    void OnChangeJackDetect(int a, int b) override { Note("OnChangeJackDetect(" + Ints({a, b}) + ")"); }
    void OnDspSettingChanged(int value, CString text) override {
        Note("OnDspSettingChanged(" + Ints({value}) + "," + std::string(text) + ")");
        // The text is the listener's own copy: changing it reaches nobody else.
        text = "changed";
    }
    void OnEqSettingChanged(int value, CString text) override {
        Note("OnEqSettingChanged(" + Ints({value}) + "," + std::string(text) + ")");
    }
    void OnChangeRecordSource(int value) override { Note("OnChangeRecordSource(" + Ints({value}) + ")"); }
    void OnDisableDspControls(int flag) override { Note("OnDisableDspControls(" + Ints({flag}) + ")"); }
    void OnAppEndSession() override { Note("OnAppEndSession()"); }
    void OnAppModeChanged() override { Note("OnAppModeChanged()"); }
    void OnParamsRestored() override { Note("OnParamsRestored()"); }
    void OnDspLock() override { Note("OnDspLock()"); }

private:
    static std::string Ints(std::initializer_list<int> values) {
        std::string text;
        for (int v : values) text += (text.empty() ? "" : ",") + std::to_string(v);
        return text;
    }
    void Note(const std::string &what) { journal_->push_back(name_ + ":" + what); }

    std::vector<std::string> *journal_;
    std::string name_;
};

class DevEventTest : public ::testing::Test {
protected:
    void TearDown() override { CDevEventInstance::Release(); }
    static CDevEventInstance *Events() { return CDevEventInstance::GetInstance(); }
    std::vector<std::string> journal_;
};

struct BroadcastCase {
    const char *name;
    std::function<void(CDevEventInstance *)> send;
    const char *handler;  // what each listener notes
};

const BroadcastCase kBroadcasts[] = {
    {"ChangSpk", [](CDevEventInstance *e) { e->NotifyChangSpk(); }, "OnChangSpk()"},
    {"ChangeInput", [](CDevEventInstance *e) { e->NotifyChangeInput(); }, "OnChangeInput()"},
    {"CallbackVistaMixer", [](CDevEventInstance *e) { e->NotifyCallbackVistaMixer(0x1001, 1, -2, 3, 4); },
     "OnCallbackVistaMixer(4097,1,-2,3,4)"},
    {"ChangeSpdif", [](CDevEventInstance *e) { e->NotifyChangeSpdif(32); }, "OnChangeSpdif(32)"},
    {"ChangeDspFunction", [](CDevEventInstance *e) { e->NotifyChangeDspFunction(); }, "OnChangeDspFunction()"},
    {"MixerChange", [](CDevEventInstance *e) { e->NotifyMixerChange(); }, "OnMixerChange()"},
    {"ChangeHookEnable", [](CDevEventInstance *e) { e->NotifyChangeHookEnable(1); }, "OnChangeHookEnable(1)"},
    {"ChangeJackDetect", [](CDevEventInstance *e) { e->NotifyChangeJackDetect(0, 7); }, "OnChangeJackDetect(0,7)"},
    {"DspSettingChanged", [](CDevEventInstance *e) { e->NotifyDspSettingChanged(NULL, 11, "COD-3"); },
     "OnDspSettingChanged(11,COD-3)"},
    {"EqSettingChanged", [](CDevEventInstance *e) { e->NotifyEqSettingChanged(NULL, 10, ""); },
     "OnEqSettingChanged(10,)"},
    {"ChangeRecordSource", [](CDevEventInstance *e) { e->NotifyChangeRecordSource(NULL, 0); },
     "OnChangeRecordSource(0)"},
    {"DisableDspControls", [](CDevEventInstance *e) { e->NotifyDisableDspControls(1); }, "OnDisableDspControls(1)"},
    {"AppEndSession", [](CDevEventInstance *e) { e->NotifyAppEndSession(); }, "OnAppEndSession()"},
    {"AppModeChanged", [](CDevEventInstance *e) { e->NotifyAppModeChanged(); }, "OnAppModeChanged()"},
    {"ParamsRestored", [](CDevEventInstance *e) { e->NotifyParamsRestored(); }, "OnParamsRestored()"},
    {"DspLock", [](CDevEventInstance *e) { e->NotifyDspLock(); }, "OnDspLock()"},
};

class DevEventBroadcast : public DevEventTest, public ::testing::WithParamInterface<BroadcastCase> {};

TEST_P(DevEventBroadcast, ReachesItsHandlerOnEveryListenerInRegistrationOrder) {
    Recorder first(&journal_, "first"), second(&journal_, "second"), third(&journal_, "third");
    GetParam().send(Events());
    const std::string h = GetParam().handler;
    EXPECT_EQ(journal_, (std::vector<std::string>{"first:" + h, "second:" + h, "third:" + h}));
}

INSTANTIATE_TEST_SUITE_P(Methods, DevEventBroadcast, ::testing::ValuesIn(kBroadcasts),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DevEventTest, ABroadcastWithoutListenersDoesNothing) {
    for (const BroadcastCase &c : kBroadcasts) c.send(Events());
    Recorder late(&journal_, "late");
    EXPECT_TRUE(journal_.empty()) << "nothing was kept back for a later listener";
}

TEST_F(DevEventTest, TheThreeSenderMethodsSkipTheSenderAndANullSenderSkipsNobody) {
    Recorder first(&journal_, "a"), second(&journal_, "b"), third(&journal_, "c");
    Events()->NotifyDspSettingChanged(&second, 10, "x");
    Events()->NotifyEqSettingChanged(&first, 11, "y");
    Events()->NotifyChangeRecordSource(&third, 0);
    Events()->NotifyDspSettingChanged(NULL, -1, "");
    EXPECT_EQ(journal_, (std::vector<std::string>{
                            "a:OnDspSettingChanged(10,x)", "c:OnDspSettingChanged(10,x)",
                            "b:OnEqSettingChanged(11,y)", "c:OnEqSettingChanged(11,y)",
                            "a:OnChangeRecordSource(0)", "b:OnChangeRecordSource(0)",
                            "a:OnDspSettingChanged(-1,)", "b:OnDspSettingChanged(-1,)", "c:OnDspSettingChanged(-1,)",
                        }));
}

TEST_F(DevEventTest, AListenerRegisteredTwiceHearsTwiceAndItsDestructionTakesOneEntry) {
    Recorder once(&journal_, "once");
    auto twice = std::make_unique<Recorder>(&journal_, "twice");
    Events()->AddListener(twice.get());
    Events()->NotifyChangeSpdif(16);
    EXPECT_EQ(journal_, (std::vector<std::string>{"once:OnChangeSpdif(16)", "twice:OnChangeSpdif(16)",
                                                  "twice:OnChangeSpdif(16)"}));
    // Its sender skip passes over both of its entries.
    journal_.clear();
    Events()->NotifyDspSettingChanged(twice.get(), 10, "");
    EXPECT_EQ(journal_, std::vector<std::string>{"once:OnDspSettingChanged(10,)"});

    // Destruction removes the first entry only; the second stays, as it was added.
    CDevEventNotify *stale = twice.get();
    twice.reset();
    Events()->RemoveListener(stale);
    journal_.clear();
    Events()->NotifyChangeSpdif(32);
    EXPECT_EQ(journal_, std::vector<std::string>{"once:OnChangeSpdif(32)"});
    Events()->RemoveListener(stale);  // absent now: nothing happens
}

TEST_F(DevEventTest, AListenerThatUnregistersItselfMakesTheNextOneMissThatBroadcast) {
    Recorder a(&journal_, "a"), b(&journal_, "b"), c(&journal_, "c"), d(&journal_, "d");
    b.onChangSpk = [&] { Events()->RemoveListener(&b); };
    Events()->NotifyChangSpk();
    EXPECT_EQ(journal_, (std::vector<std::string>{"a:OnChangSpk()", "b:OnChangSpk()", "d:OnChangSpk()"}))
        << "c moved into b's place after b was called";
    journal_.clear();
    Events()->NotifyChangSpk();
    EXPECT_EQ(journal_, (std::vector<std::string>{"a:OnChangSpk()", "c:OnChangSpk()", "d:OnChangSpk()"}));
}

TEST_F(DevEventTest, AListenerDeletedByAnEarlierHandlerIsNeverCalled) {
    Recorder a(&journal_, "a");
    auto b = std::make_unique<Recorder>(&journal_, "b");
    Recorder c(&journal_, "c");
    a.onChangSpk = [&] { b.reset(); };
    Events()->NotifyChangSpk();
    EXPECT_EQ(journal_, (std::vector<std::string>{"a:OnChangSpk()", "c:OnChangSpk()"}));
}

TEST_F(DevEventTest, AListenerAddedDuringABroadcastIsCalledInItAfterTheOthers) {
    Recorder a(&journal_, "a"), b(&journal_, "b");
    std::unique_ptr<Recorder> added;
    a.onChangSpk = [&] {
        if (!added) added = std::make_unique<Recorder>(&journal_, "added");
    };
    Events()->NotifyChangSpk();
    EXPECT_EQ(journal_, (std::vector<std::string>{"a:OnChangSpk()", "b:OnChangSpk()", "added:OnChangSpk()"}));
}

TEST_F(DevEventTest, HandlersMayBroadcastInTurn) {
    Recorder a(&journal_, "a"), b(&journal_, "b");
    a.onChangSpk = [&] { Events()->NotifyChangeDspFunction(); };
    Events()->NotifyChangSpk();
    EXPECT_EQ(journal_, (std::vector<std::string>{"a:OnChangSpk()", "a:OnChangeDspFunction()",
                                                  "b:OnChangeDspFunction()", "b:OnChangSpk()"}));
}

TEST_F(DevEventTest, ReleaseDropsTheListAndAListenerThatOutlivesItFindsAFreshEmptyOne) {
    auto survivor = std::make_unique<Recorder>(&journal_, "survivor");
    CDevEventInstance::Release();
    Recorder fresh(&journal_, "fresh");
    Events()->NotifyChangeInput();
    EXPECT_EQ(journal_, std::vector<std::string>{"fresh:OnChangeInput()"}) << "the new list holds only who came after";
    // The survivor's destruction removes nothing from the new broadcaster.
    survivor.reset();
    journal_.clear();
    Events()->NotifyChangeInput();
    EXPECT_EQ(journal_, std::vector<std::string>{"fresh:OnChangeInput()"});
}

}  // namespace
