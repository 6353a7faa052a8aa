#include "real_card.h"

#include <cstdlib>

#include "machine/process.h"

namespace realcard {

std::unique_ptr<klevra::sim::SimSession> RealCardTest::Boot(const char *board) {
    klevra::sim::SessionOptions options;
    options.board = board;
    // The analog pair is registered first, so that winmm's first devices (and its mappers) are the
    // analog device's, as the programs tested here expect; the digital device follows.
    options.settings.push_back({u"DigitalPortFirst", 0});
    std::string error;
    std::unique_ptr<klevra::sim::SimSession> session = klevra::sim::SimSession::Start(options, &error);
    // Every test here needs the started driver; nothing else can go on without it.
    if (!session) {
        ADD_FAILURE() << error;
        std::abort();
    }
    return session;
}

RealCardTest::RealCardTest(const char *board) : session_(Boot(board)), scheduler_(session_->Scheduler()) {
    card_ = &session_->Card();
}

RealCardTest::~RealCardTest() {
    // The programs go before the driver whose events they hold.
    machine::ProcessTable::Current().Reset();
    session_.reset();
}

}  // namespace realcard
