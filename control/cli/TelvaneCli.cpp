// telvane-cli: a console host of the Telvane control, for the people who run the CTI link.
//
// Reads one command a line from standard input and pumps the host loop in between, so events
// print as soon as the control fires them:
//   set NAME VALUE        put a property
//   get NAME              print "result VALUE"
//   call METHOD ARG...    invoke a method; "result VALUE" when it has one
//   quit
// Failed invocations print "error 0xCODE MESSAGE"; events print as "event NAME PARAM=VALUE ...";
// a message box of the control prints as "message CAPTION: TEXT" and is answered with OK.
// Texts may be written in double quotes (\" \\ \n \r \t \xNN inside); an unquoted whole number is a number.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/platform/CoreDumps.h"
#include "component/Activation.h"
#include "component/ClassInfo.h"
#include "component/ConnectionPoint.h"
#include "component/ControlSite.h"
#include "component/EventSink.h"
#include "component/HostLoop.h"
#include "component/PropertyBag.h"
#include "control/cli/CommandLine.h"

namespace {

constexpr const char* kProgId = "TELVANE.TelvaneCtrl.1";

telvane::cli::ConsoleOutput& Output() {
    static telvane::cli::ConsoleOutput output(stdout);
    return output;
}

// Every part of a line that is not already formatted goes through OneLine.
void PrintLine(std::string line) {
    Output().Line(std::move(line));
}

void PrintError(com::HRESULT hr, const std::string& message) {
    PrintLine("error " + com::FormatHResult(hr) + " " + telvane::cli::OneLine(message));
}

std::string StatusText(com::HRESULT hr) {
    const std::string_view name = com::HResultName(hr);
    return name.empty() ? std::string("invocation failed") : std::string(name);
}

// The site the console gives the control: its loop is the one pumped between input lines, and
// a message box becomes a "message CAPTION: TEXT" line answered with OK.
class ConsoleSite final : public com::Object<com::IOleClientSite>, public com::IMessageBoxService {
  public:
    explicit ConsoleSite(com::IHostLoop* loop) : loop_(loop) {}
    com::IHostLoop* GetHostLoop() override { return loop_; }
    com::IMessageBoxService* GetMessageBoxService() override { return this; }
    int ShowMessageBox(std::string_view text, std::string_view caption, uint32_t /*style*/) override {
        PrintLine("message " + telvane::cli::OneLine(caption) + ": " + telvane::cli::OneLine(text));
        return com::IDOK;
    }

  private:
    com::IHostLoop* loop_;
};

class Console {
  public:
    bool Start() {
        com::CLSID clsid{};
        com::HRESULT hr = com::CLSIDFromProgID(kProgId, &clsid);
        if (com::SUCCEEDED(hr))
            hr = com::CoCreateInstance(clsid, &control_);
        if (com::FAILED(hr)) {
            PrintError(hr, std::string("cannot create ") + kProgId + ": " + com::LastActivationError());
            return false;
        }
        com::ComPtr<com::IPersistPropertyBag> persist;
        if (com::SUCCEEDED(control_.As(&persist)))
            persist->InitNew();
        site_ = com::MakeObject<ConsoleSite>(&loop_);
        if (com::SUCCEEDED(control_.As(&ole_))) {
            ole_->SetClientSite(site_.Get());
            ole_->CreateControlWindow();
        }
        sink_ = com::MakeEventSink(
            com::DefaultSourceOf(control_.Get()),
            [](com::DISPID id, const com::MemberInfo* member, std::span<const com::Variant> args) {
                PrintLine(telvane::cli::FormatEvent(id, member, args));
                return com::S_OK;
            });
        const com::InterfaceInfo* source = com::DefaultSourceOf(control_.Get());
        if (source)
            events_.Connect(control_.Get(), source->iid, sink_.Get());
        return true;
    }

    void Stop() {
        events_.Disconnect();
        if (ole_)
            ole_->Close();
        ole_.Reset();
        control_.Reset();
        loop_.Shutdown();
    }

    // false on quit.
    bool Execute(const std::string& line) {
        telvane::cli::Command command;
        std::string error;
        if (!telvane::cli::ParseCommand(line, &command, &error)) {
            if (!error.empty())
                PrintError(com::E_INVALIDARG, error);
            return true;
        }
        if (command.verb == "quit")
            return false;
        com::DISPID id = 0;
        com::HRESULT hr = control_->GetIDsOfNames(command.name, &id);
        if (com::FAILED(hr)) {
            PrintError(hr, "unknown name " + command.name);
            return true;
        }
        com::Variant result;
        if (command.verb == "set") {
            hr = control_->Invoke(id, com::DISPATCH_PROPERTYPUT, command.args, nullptr);
        } else if (command.verb == "get") {
            hr = control_->Invoke(id, com::DISPATCH_PROPERTYGET, {}, &result);
        } else {
            hr = control_->Invoke(id, com::DISPATCH_METHOD, command.args, &result);
        }
        if (com::FAILED(hr)) {
            PrintError(hr, StatusText(hr));
        } else if (command.verb == "get" && telvane::cli::IsSecret(command.name)) {
            PrintLine("result \"******\"");  // a console is no place for a password
        } else if (command.verb == "get" || !result.IsEmpty()) {
            PrintLine("result " + telvane::cli::FormatValue(result));
        }
        return true;
    }

    com::PumpableHostLoop& Loop() { return loop_; }

  private:
    com::PumpableHostLoop loop_;
    com::ComPtr<com::IDispatch> control_;
    com::ComPtr<com::IOleObject> ole_;
    com::ComPtr<ConsoleSite> site_;
    com::ComPtr<com::IDispatch> sink_;
    com::EventConnection events_;
};

}  // namespace

namespace {

const char kUsage[] =
    "usage: telvane-cli [-h | --help]\n"
    "A console host of the Telvane control (registered with regsvr). Reads one command a line:\n"
    "  set NAME VALUE        put a property\n"
    "  get NAME              print \"result VALUE\"\n"
    "  call METHOD ARG...    invoke a method; \"result VALUE\" when it has one\n"
    "  quit                  (or the end of input)\n"
    "Events print as \"event NAME PARAM=VALUE ...\", failures as \"error 0xCODE MESSAGE\". Texts may be\n"
    "written in double quotes (\\\" \\\\ \\n \\r \\t \\xNN inside); an unquoted whole number is a number.\n";

}  // namespace

int main(int argc, char** argv) {
    // As every program of the workstation: --help on stdout and 0, anything else refused with 2.
    if (argc > 1) {
        const std::string_view first = argv[1];
        if (argc == 2 && (first == "--help" || first == "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::fprintf(stderr, "telvane-cli: unknown option %s\n%s", argv[1], kUsage);
        return 2;
    }
    // `set password ...` puts the agent's password in this process.
    if (!q5::base::ForbidCoreDumps())
        std::fprintf(stderr, "telvane-cli: the core file limit could not be set to 0\n");
    Output();  // buffered before anything is written
    Console console;
    if (!console.Start())
        return 1;
    std::string pending;
    bool running = true;
    while (running) {
        // Before waiting, once the loop has run everything queued.
        if (console.Loop().Pending() == 0)
            Output().Flush();
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {console.Loop().WakeFd(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents & POLLIN)
            console.Loop().Pump();
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buffer[4096];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0)
            break;  // end of input ends the session like quit
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t eol; running && (eol = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            running = console.Execute(line);
            console.Loop().Pump();
        }
    }
    console.Stop();
    Output().Flush();
    return 0;
}
