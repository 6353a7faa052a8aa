// A card whose adapter driver offers a wider mixer than the klevra topology: one topology filter
// "WT_Topology" with kInputs named inputs, each into the speakers' sum and into the recording
// multiplexer. The inputs' kinds and names come from a table the test gives; the names reach the
// mixer through the media categories, as an INF would register them. What the multiplexer was set
// to is read back from the driver side.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace paneltest {

struct WideInput {
    bool microphone;   // a microphone jack, else an analog connector
    std::string name;  // the line's name
};

class WideTopologyCard {
public:
    // Loads the driver and starts it on a card of its own (the machine must have no other card).
    explicit WideTopologyCard(const std::vector<WideInput> &inputs);
    ~WideTopologyCard();
    WideTopologyCard(const WideTopologyCard &) = delete;
    WideTopologyCard &operator=(const WideTopologyCard &) = delete;

    bool Started() const;
    // The multiplexer's input (1 for the first input pin), as the driver holds it.
    unsigned long SelectedInput() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace paneltest
