#include "link/CtiSession.h"

namespace q5::link {

CCtiSession::CCtiSession(CCtiClient* owner) : owner_(owner) {}

CCtiSession::~CCtiSession() {
    Stop();
    // The link goes before the codec: its threads may still hand records to it until they end.
    link_.reset();
}

void CCtiSession::SetCodePage(base::CodePage page) {
    codePage_ = page;
    codec_.SetCodePage(page);
    if (link_)
        link_->SetCodePage(page);
}

bool CCtiSession::Start() {
    if (started_)
        return true;
    // A fresh handler per start: a stopped one may still have a thread winding down.
    link_.reset();
    link_ = std::make_unique<CTCPClientHdl>(this, timings_);
    link_->SetAutoReconnect(autoReconnect_ != 0);
    link_->SetReceiveHold(receiveHold_);
    link_->SetCodePage(codePage_);
    link_->SetLoginInfo(userName_.c_str(), password_.c_str(), loginType_);
    if (link_->SetServer(address_.c_str(), port_) != LinkResult::Ok)
        return false;
    // Attached before the network thread runs: the server's first answers (the login's) can arrive
    // before Run has even returned, and would find no codec.
    codec_.Attach(link_.get(), owner_);
    if (link_->Run() != LinkResult::Ok) {
        codec_.Detach();
        return false;
    }
    started_ = true;
    return true;
}

void CCtiSession::Stop() {
    if (!started_)
        return;
    codec_.Detach();
    link_->send_logout();
    link_->FlushSendQueue(timings_.logoutFlushMs);
    link_->Stop();
    started_ = false;
}

void CCtiSession::Receive(const uint8_t* data, size_t length) {
    codec_.Receive(data, length);
}

void CCtiSession::ReceiveDone() {
    codec_.ReceiveDone();
}

}  // namespace q5::link
