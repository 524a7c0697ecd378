// sip-customer: the customer's telephone on loopback, a baresip of its own. It prints
//   sip-customer listening on 127.0.0.1:PORT     (the control port)
//   sip-customer is sip:USER@127.0.0.1:SIPPORT
// and takes one command a line on the control port, answering one line ("ok ..." or "err ..."):
//   uri                    its own address
//   dial sip:...           calls that address (loopback only)
//   hangup                 ends or refuses the call
//   wait TYPE [SECONDS]    the next baresip event TYPE (CALL_ESTABLISHED, CALL_CLOSED, ...) as JSON
// With --call URI it also plays a customer by itself: it calls URI --first-ms after the start,
// hangs up --end-ms after the call is answered (0: leaves it to the agent), and calls again
// --repeat-ms after each answered call ended (0: once). A call that ends unanswered (the agent has
// not signed in yet) is tried again after three seconds.
#include <signal.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "sim/sip/SipPeer.h"

namespace {

using namespace std::chrono_literals;
using sipsim::SipPeer;

// Only loopback addresses may be dialled, and nothing that could add a header or a parameter.
bool IsLoopbackUri(const QString& uri) {
    static const QRegularExpression form(QStringLiteral(R"(^sip:[0-9A-Za-z._\-]+@127\.0\.0\.1:\d{1,5}$)"));
    return form.match(uri).hasMatch();
}

// The compact form has no line breaks, which the one-line answers of the control port depend on.
QString Compact(const QJsonObject& event) {
    return QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

// SIGTERM and SIGINT end the event loop, so the phone's baresip is ended with it.
int g_stopPipe[2] = {-1, -1};
// A signal handler may call only async-signal-safe functions, so it writes a byte to the pipe and
// leaves the rest to the event loop. The byte's value does not matter.
void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_stopPipe[1], &byte, 1);
}

// Drives the phone in two ways: Run carries out control port commands, and Script starts timers
// that play a customer. Both take events from the same phone, so with a script running, Follow and
// a "wait" for CALL_ESTABLISHED or CALL_CLOSED compete for them. The phone is held by reference
// and must outlive this object.
class Customer : public QObject {
  public:
    explicit Customer(SipPeer& phone) : phone_(phone) {}

    // Returns the answer without its line end, which the caller adds. A blank line has no first
    // word, so it ends up as an unknown command.
    QString Run(const QString& line) {
        const QStringList words = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString command = words.value(0);
        if (command == QLatin1String("uri"))
            return QStringLiteral("ok ") + QString::fromStdString(phone_.Uri());
        if (command == QLatin1String("dial")) {
            // Checked before anything is sent, so a refused address does not reach baresip. An
            // address with a space in it splits into more than two words and fails here.
            if (words.size() != 2 || !IsLoopbackUri(words[1]))
                return QStringLiteral("err dial needs one sip:user@127.0.0.1:port address");
            phone_.Send("dial", words[1].toStdString());
            // Means the command was handed on, not that the call succeeded; "wait" tells the
            // outcome.
            return QStringLiteral("ok");
        }
        if (command == QLatin1String("hangup")) {
            phone_.Send("hangup");
            return QStringLiteral("ok");
        }
        // With too few or too many words, "wait" falls through to the unknown command answer.
        if (command == QLatin1String("wait") && (words.size() == 2 || words.size() == 3)) {
            bool ok = true;
            // Without a third word the wait is 20 seconds and ok stays true; text that is no
            // number sets it to false.
            const int seconds = words.size() == 3 ? words[2].toInt(&ok) : 20;
            if (!ok || seconds < 0 || seconds > 600)
                return QStringLiteral("err wait takes 0 to 600 seconds");
            const QJsonObject event = phone_.Take(words[1].toStdString(), std::chrono::seconds(seconds));
            if (event.isEmpty())
                return QStringLiteral("err no %1 within %2 s").arg(words[1]).arg(seconds);
            return QStringLiteral("ok ") + Compact(event);
        }
        return QStringLiteral("err unknown command: ") + line.trimmed();
    }

    // The call script of --call.
    void Script(const QString& agent, int firstMs, int endMs, int repeatMs) {
        // Stored before the timers start, since Call and Follow read these fields.
        agent_ = agent;
        endMs_ = endMs;
        repeatMs_ = repeatMs;
        QTimer::singleShot(firstMs, this, [this] { Call(); });
        auto* watch = new QTimer(this);
        connect(watch, &QTimer::timeout, this, [this] { Follow(); });
        // Events are polled, so an answer or a close is noticed up to about 100 ms late.
        watch->start(100);
    }

  private:
    void Call() {
        std::printf("sip-customer calls %s\n", qPrintable(agent_));
        std::fflush(stdout);
        phone_.Send("dial", agent_.toStdString());
    }
    // Looks for the answer before the close, so a call that was answered and ended between two
    // ticks still counts as answered. The zero waits keep a tick from holding up the event loop.
    void Follow() {
        if (!phone_.Take("CALL_ESTABLISHED", 0ms).isEmpty()) {
            answered_ = true;
            std::printf("sip-customer: answered\n");
            std::fflush(stdout);
            if (endMs_ > 0)
                QTimer::singleShot(endMs_, this, [this] { phone_.Send("hangup"); });
        }
        if (const QJsonObject closed = phone_.Take("CALL_CLOSED", 0ms); !closed.isEmpty()) {
            std::printf("sip-customer: call ended (%s)\n",
                        qPrintable(closed.value(QStringLiteral("param")).toString()));
            std::fflush(stdout);
            // With repeatMs_ 10000, an answered call is followed by another after 10 s and an
            // unanswered one after 3 s. With repeatMs_ 0 the script stops after an answered call
            // but still retries unanswered ones.
            const int again = answered_ ? repeatMs_ : kRetryMs;
            // Cleared so that the next call's close is judged by its own answer.
            answered_ = false;
            if (again > 0)
                QTimer::singleShot(again, this, [this] { Call(); });
        }
    }

    static constexpr int kRetryMs = 3000;

    SipPeer& phone_;
    bool answered_ = false;
    QString agent_;
    int endMs_ = 0;
    int repeatMs_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("The customer's telephone on loopback"));
    options.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("control port (0: any free)"),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("the number it calls from"),
                                  QStringLiteral("number"), QStringLiteral("13800001111"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("its display name"),
                                  QStringLiteral("name"), QStringLiteral("Zhang San"));
    const QCommandLineOption folder(QStringLiteral("folder"),
                                    QStringLiteral("its baresip folder (default: a temporary one)"),
                                    QStringLiteral("dir"));
    const QCommandLineOption call(QStringLiteral("call"), QStringLiteral("calls this agent by itself"),
                                  QStringLiteral("sip-uri"));
    const QCommandLineOption firstMs(QStringLiteral("first-ms"), QStringLiteral("first call after"),
                                     QStringLiteral("ms"), QStringLiteral("5000"));
    const QCommandLineOption endMs(QStringLiteral("end-ms"),
                                   QStringLiteral("hang up this long after the answer"), QStringLiteral("ms"),
                                   QStringLiteral("0"));
    const QCommandLineOption repeatMs(QStringLiteral("repeat-ms"),
                                      QStringLiteral("call again this long after a call ended"),
                                      QStringLiteral("ms"), QStringLiteral("0"));
    options.addOptions({port, user, name, folder, call, firstMs, endMs, repeatMs});
    // As every program of the workstation: --help on stdout and 0, a refused command line on stderr
    // with the usage and 2.
    if (!options.parse(app.arguments()) || !options.positionalArguments().isEmpty()) {
        const QString why =
            options.errorText().isEmpty()
                ? QStringLiteral("unexpected argument %1").arg(options.positionalArguments().join(' '))
                : options.errorText();
        std::fprintf(stderr, "sip-customer: %s\n%s", qPrintable(why), qPrintable(options.helpText()));
        return 2;
    }
    if (options.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(options.helpText()), stdout);
        return 0;
    }

    const std::string userText = options.value(user).toStdString();
    if (!IsLoopbackUri(QStringLiteral("sip:%1@127.0.0.1:1").arg(options.value(user))) ||
        options.value(name).contains(QLatin1Char('"'))) {
        std::fprintf(stderr, "sip-customer: --user takes digits and letters, --name no quotes\n");
        return 2;
    }
    if (options.isSet(call) && !IsLoopbackUri(options.value(call))) {
        std::fprintf(stderr, "sip-customer: --call takes a sip:user@127.0.0.1:port address\n");
        return 2;
    }
    QTemporaryDir scratch;
    const QString home = options.isSet(folder) ? options.value(folder) : scratch.path();
    QDir().mkpath(home);
    SipPeer phone(home.toStdString(), userText, options.value(name).toStdString());
    if (phone.Port() < 0) {
        std::fprintf(stderr, "sip-customer: no free SIP port on 127.0.0.1\n");
        return 1;
    }
    Customer customer(phone);

    if (::pipe(g_stopPipe) != 0)
        return 1;
    QSocketNotifier stop(g_stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    ::signal(SIGTERM, OnStopSignal);
    ::signal(SIGINT, OnStopSignal);

    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, static_cast<quint16>(options.value(port).toUInt()))) {
        std::fprintf(stderr, "sip-customer: cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* client = server.nextPendingConnection()) {
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            QObject::connect(client, &QTcpSocket::readyRead, client, [client, &customer] {
                while (client->canReadLine())
                    client->write((customer.Run(QString::fromUtf8(client->readLine())) + "\n").toUtf8());
            });
        }
    });
    std::printf("sip-customer listening on 127.0.0.1:%d\nsip-customer is %s\n", server.serverPort(),
                phone.Uri().c_str());
    std::fflush(stdout);
    if (options.isSet(call))
        customer.Script(options.value(call), options.value(firstMs).toInt(), options.value(endMs).toInt(),
                        options.value(repeatMs).toInt());
    return app.exec();
}
