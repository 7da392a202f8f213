#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>

class QProcess;

namespace corvane::test {
class FakeAccount;
class FakeWebService;
class PracticeServer;
} // namespace corvane::test

namespace corvane::demo {

// Runs the whole application on this computer without an account anywhere: the local web service
// with the demo account, the practice pages (on 127.0.0.1:8799 unless told otherwise), and the
// application in practice mode pointed at both, with its own settings and data folders so nothing
// of a real installation is touched. It signs the application in by leaving the account's key in
// the Secret Service under the demo's own profile, the way a sign-in leaves it. The service's
// account and the replies that landed on the practice pages are kept in the demo's folder from one
// run to the next. It ends when the application ends.
class DemoLauncher : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString app; // the corvane executable
        QString home; // the demo's settings and data live here
        quint16 port = 0; // the web service's port; 0: any free one
        quint16 practicePort = 8799;
        bool signedOut = false; // leave the key out: the application starts signed out
        bool fresh = false; // start over: the account as seeded, no practice posts, no application data
        int extraLeads = 0;
        bool help = false; // --help or -h: print the usage and start nothing
    };
    // The options from the command line, or the text that explains what was wrong.
    static std::optional<Options> parse(const QStringList& arguments, QString* problem);
    static QString usage();

    explicit DemoLauncher(Options options, QObject* parent = nullptr);
    ~DemoLauncher() override;

    // Starts everything, waits for the application to end, and answers its exit code (1 when
    // something could not start).
    QCoro::Task<int> run();
    // Asks the application to quit; run() then ends.
    void stop();

    const Options& options() const { return m_options; }
    QString password() const { return m_password; }
    QString key() const { return m_key; }

private:
    bool startServices();
    bool startAccount();
    void startAfresh() const;
    QString servicePath(const QString& name) const;
    void saveAccount();
    void writeSettings();
    QCoro::Task<bool> storeKey();

    Options m_options;
    QString m_password;
    QString m_key;
    std::unique_ptr<test::FakeWebService> m_web;
    std::unique_ptr<test::FakeAccount> m_account;
    std::unique_ptr<test::PracticeServer> m_practice;
    QProcess* m_app = nullptr;
    QTimer m_saveAccount;
};

} // namespace corvane::demo
