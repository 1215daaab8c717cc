/*
 * Drives printing for tests from outside the program under test. PrintAnswer polls every 10 ms for
 * the active modal widget and fills in the print dialog by its child widgets' object names. When a
 * page set-up is needed, one poll clicks Properties, a later poll answers the page set-up, and a
 * still later poll returns to the print dialog. While it lives, it also swaps the framework's
 * clock. PrintServer writes a cupsd configuration into its temporary folder, runs cupsd on a
 * socket there, and points this process's CUPS client at it; ExpectDroppingProxy can stand between
 * the two on a thread of its own. ReadPdf, PdfText and WordsNear read a printed PDF back through
 * poppler's command-line tools.
 */
#include "tests/PrintHarness.h"

#include "framework/Date.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QLocalSocket>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <csignal>

#include <cups/cups.h>
#include <sys/prctl.h>

namespace harness {

namespace {

const QDateTime kBefore(QDate(2026, 3, 14), QTime(9, 26));
// kAfter lies 28 hours and 32 minutes after kBefore (9:26 to 13:58 the next day), so both the time
// and the date parts of the two stamps differ.
const QDateTime kAfter(QDate(2026, 3, 15), QTime(13, 58));

// Formats with the default QLocale at the time of the call, so the text follows whatever locale is
// current then.
QString Stamp(const QDateTime& at) {
    return QLocale().toString(at.time(), QLocale::ShortFormat) + QStringLiteral(", ") +
           QLocale().toString(at.date(), QLocale::ShortFormat);
}

}  // namespace

PrintAnswer::PrintAnswer(Choice choice, Settings settings)
    : choice_(choice), settings_(std::move(settings)), timer_(std::make_unique<QTimer>()) {
    // The clock reads dialogSeen_, which turns true on the first poll that finds the print dialog,
    // so readings before then give kBefore. The lambda captures this, which is why the destructor
    // clears the clock.
    Date::SetClock([this] { return (dialogSeen_ ? kAfter : kBefore).toMSecsSinceEpoch(); });
    // Polls run only while an event loop turns, such as the dialog's own exec. Destroying timer_
    // with this object stops them.
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { Poll(); });
    timer_->start(10);
}

PrintAnswer::~PrintAnswer() { Date::SetClock(nullptr); }

QString PrintAnswer::StampBefore() { return Stamp(kBefore); }
QString PrintAnswer::StampAfter() { return Stamp(kAfter); }

QString PrintAnswer::pdfPath() const { return dir_.filePath(QStringLiteral("out.pdf")); }

void PrintAnswer::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // answered_ is set only once the print dialog is accepted or rejected, so message boxes that
    // come later are left alone; the page set-up never sets it.
    if (!modal || !modal->isVisible() || answered_) return;
    if (auto* dialog = qobject_cast<QPrintDialog*>(modal)) {
        dialogSeen_ = true;
        if (choice_ == Cancel) {
            answered_ = true;
            dialog->reject();
            return;
        }
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        // An empty printer means the PDF entry, which must match exactly.
        const QString choice = settings_.printer.isEmpty() ? QStringLiteral("Print to File (PDF)") : settings_.printer;
        const int index = printers ? printers->findText(choice) : -1;
        // A missing combo box gives index -1, so qFatal ends the test process before the null
        // pointer is used.
        if (index < 0) qFatal("the print dialog offers no %s", qPrintable(choice));
        printers->setCurrentIndex(index);
        if (settings_.printer.isEmpty()) dialog->findChild<QLineEdit*>(QStringLiteral("filename"))->setText(pdfPath());
        // pageSetupDone_ keeps Properties from being clicked a second time. The printer and file
        // name chosen above are simply chosen again on the later poll.
        if ((settings_.orientation == Landscape || !settings_.paper.isEmpty()) && !pageSetupDone_) {
            // The page set-up sits behind the Properties button, in a modal
            // dialog of its own, answered on a later poll.
            QTimer::singleShot(0, dialog->findChild<QPushButton*>(QStringLiteral("properties")), &QPushButton::click);
            return;
        }
        // A page range is set only when fromPage is above 0, and toPage goes into the spin box as
        // given.
        if (settings_.fromPage > 0) {
            auto* range = dialog->findChild<QRadioButton*>(QStringLiteral("printRange"));
            if (!range || !range->isEnabled()) qFatal("the print dialog offers no page range");
            range->click();
            dialog->findChild<QSpinBox*>(QStringLiteral("from"))->setValue(settings_.fromPage);
            dialog->findChild<QSpinBox*>(QStringLiteral("to"))->setValue(settings_.toPage);
        }
        if (settings_.copies != 1) dialog->findChild<QSpinBox*>(QStringLiteral("copies"))->setValue(settings_.copies);
        if (settings_.reverse) {
            auto* reverse = dialog->findChild<QCheckBox*>(QStringLiteral("reverse"));
            if (!reverse || !reverse->isEnabled()) qFatal("the print dialog offers no reverse order");
            reverse->setChecked(true);
        }
        // The printable area is read only after acceptance, once the dialog has applied its
        // settings to the printer. writeTo replaces the file name only after the dialog has
        // checked the typed one.
        QObject::connect(dialog, &QDialog::accepted, [this, dialog] {
            printable_ = dialog->printer()->pageLayout().paintRectPoints();
            if (!settings_.writeTo.isEmpty()) dialog->printer()->setOutputFileName(settings_.writeTo);
            if (settings_.onAccepted) settings_.onAccepted();
        });
        answered_ = true;
        dialog->accept();
        return;
    }
    // Any other modal that has a "landscape" radio button is taken to be the page set-up.
    if (auto* landscape = modal->findChild<QRadioButton*>(QStringLiteral("landscape"))) {
        // The page set-up: the paper first, since choosing one may turn the
        // orientation back.
        if (!settings_.paper.isEmpty()) {
            auto* size = modal->findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
            // Takes the first entry whose text starts with the paper's name.
            const int index = size ? size->findText(settings_.paper, Qt::MatchStartsWith) : -1;
            if (index < 0) qFatal("the page set-up offers no paper %s", qPrintable(settings_.paper));
            size->setCurrentIndex(index);
        }
        if (settings_.orientation == Landscape) landscape->click();
        pageSetupDone_ = true;
        auto* dialog = qobject_cast<QDialog*>(modal);
        // Prefers the button box's Ok button; without a button box, it accepts the dialog
        // directly.
        if (auto* box = modal->findChild<QDialogButtonBox*>()) box->button(QDialogButtonBox::Ok)->click();
        else if (dialog) dialog->accept();
    }
}

namespace {

// Waits up to 60 s. A timeout or a nonzero exit aborts the whole test process and prints the
// tool's stderr.
QString Run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

PrintServer::PrintServer() = default;

PrintServer::~PrintServer() { Stop(); }

// Returns false only when cupsd is not installed; every other failure ends the process through
// qFatal.
bool PrintServer::Start(QString* why) {
    const QString cupsd =
        QStandardPaths::findExecutable(QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (cupsd.isEmpty()) {
        *why = QStringLiteral("no cupsd installed");
        return false;
    }
    const QString root = dir_.path();
    // Aborts on an open failure or a short write.
    const auto write = [&](const char* name, const QString& text) {
        QFile file(dir_.filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) != text.toUtf8().size())
            qFatal("cannot write %s", name);
    };
    // The folders that cups-files.conf names must exist before cupsd starts.
    for (const char* sub : {"spool/temp", "cache", "state", "log"}) QDir(root).mkpath(QString::fromLatin1(sub));
    // Its own socket and folders only: no port, no browsing, nothing shared
    // with a print server of the system's.
    write("cupsd.conf", QStringLiteral("Listen %1\nLogLevel warn\nBrowsing No\nBrowseLocalProtocols none\n"
                                       "WebInterface No\nDefaultAuthType None\n"
                                       "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                       "<Policy default>\n<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n"
                                       "</Policy>\n")
                            .arg(socket()));
    // FileDevice Yes lets the queues below use a file: device URI; every other path stays under
    // root.
    write("cups-files.conf",
          QStringLiteral("FileDevice Yes\nServerRoot %1\nRequestRoot %1/spool\nTempDir %1/spool/temp\n"
                         "CacheDir %1/cache\nStateDir %1/state\nAccessLog %1/log/access_log\n"
                         "ErrorLog %1/log/error_log\nPageLog %1/log/page_log\nPrintcap %1/printcap\n")
              .arg(root));
    // Of the four queues, Held gets State Stopped and Closed gets Accepting No; Gone is ordinary
    // until RemoveQueue deletes it. Output goes to /dev/null.
    QString printers;
    for (const char* queue : {"Open", "Held", "Closed", "Gone"})
        printers +=
            QStringLiteral("<Printer %1>\nState %2\nAccepting %3\nDeviceURI file:/dev/null\n</Printer>\n")
                .arg(QString::fromLatin1(queue), QString::fromLatin1(qstrcmp(queue, "Held") == 0 ? "Stopped" : "Idle"),
                     QString::fromLatin1(qstrcmp(queue, "Closed") == 0 ? "No" : "Yes"));
    write("printers.conf", printers);
    cupsd_ = std::make_unique<QProcess>();
    // cupsd's own output goes to the test's stdout and stderr.
    cupsd_->setProcessChannelMode(QProcess::ForwardedChannels);
    // It ends with the test's process, however that ends.
    cupsd_->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // -f keeps cupsd in the foreground, so the QProcess is cupsd itself, and terminate, SIGSTOP
    // and SIGCONT reach it.
    cupsd_->start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), dir_.filePath(QStringLiteral("cupsd.conf")),
                          QStringLiteral("-s"), dir_.filePath(QStringLiteral("cups-files.conf"))});
    if (!cupsd_->waitForStarted(5000)) qFatal("cupsd does not start");
    // Waits for the socket file in 500 steps of 10 ms, about 5 s.
    for (int i = 0; i < 500 && !QFile::exists(socket()); ++i) QThread::msleep(10);
    if (!QFile::exists(socket())) qFatal("cupsd opens no socket");
    // This process, and the print dialog in it, ask this server only.
    qputenv("CUPS_SERVER", QFile::encodeName(socket()));
    // The environment variable serves anything that reads CUPS_SERVER, and cupsSetServer sets the
    // server for CUPS calls on this thread.
    cupsSetServer(QFile::encodeName(socket()).constData());
    return true;
}

void PrintServer::Stop() {
    // Does nothing if cupsd was never started or has already ended, so both the destructor and a
    // test may call it.
    if (!cupsd_ || cupsd_->state() == QProcess::NotRunning) return;
    // Sends SIGTERM and waits 5 s; only after that does it kill and wait again.
    cupsd_->terminate();
    if (!cupsd_->waitForFinished(5000)) {
        cupsd_->kill();
        cupsd_->waitForFinished(5000);
    }
}

void PrintServer::Pause() {
    // A stopped cupsd keeps its socket and connections but answers nothing until Resume.
    if (cupsd_ && cupsd_->state() == QProcess::Running) kill(pid_t(cupsd_->processId()), SIGSTOP);
}

void PrintServer::Resume() {
    if (cupsd_ && cupsd_->state() == QProcess::Running) kill(pid_t(cupsd_->processId()), SIGCONT);
}

void PrintServer::RemoveQueue(const QString& name) {
    // lpadmin finds the server through the CUPS_SERVER variable that Start set; a failure aborts
    // the test process.
    if (QProcess::execute(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name}) != 0)
        qFatal("lpadmin cannot remove %s", qPrintable(name));
}

std::vector<PrintServer::Job> PrintServer::Jobs(const QString& queue) const {
    std::vector<Job> jobs;
    cups_job_t* list = nullptr;
    // CUPS_HTTP_DEFAULT uses the server set by cupsSetServer, and CUPS_WHICHJOBS_ALL includes
    // completed jobs.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &list, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < count; ++i) {
        const QString document =
            dir_.filePath(QStringLiteral("spool/d%1-001").arg(list[i].id, 5, 10, QLatin1Char('0')));
        jobs.push_back({QString::fromUtf8(list[i].title), QFile::exists(document) ? document : QString()});
    }
    cupsFreeJobs(count, list);
    return jobs;
}

namespace {

// The head of a request without its "Expect:" line; everything else as it
// came.
QByteArray WithoutExpect(const QByteArray& head) {
    // The head is split on '\n' and Expect lines are dropped whatever their case. Every kept line
    // is made to end in CRLF, so "POST / HTTP/1.1\r\nExpect: 100-continue\r\nHost: h" becomes
    // "POST / HTTP/1.1\r\nHost: h\r\n".
    QByteArray kept;
    for (QByteArray line : head.split('\n')) {
        if (line.trimmed().toLower().startsWith("expect:")) continue;
        if (!line.endsWith('\r')) line += '\r';
        kept += line + '\n';
    }
    return kept;
}

// One connection through the proxy: the client's first request head goes
// on without its "Expect:" line, every other byte either way as it came.
void Forward(QTcpSocket* client, const QString& printServerSocket) {
    // upstream is a child of client, so it is deleted when the client is. head and passing sit in
    // shared_ptrs so that every copy of the lambda shares them.
    auto* upstream = new QLocalSocket(client);
    auto head = std::make_shared<QByteArray>();
    auto passing = std::make_shared<bool>(false);
    QObject::connect(client, &QTcpSocket::readyRead, upstream, [=] {
        QByteArray data = client->readAll();
        if (!*passing) {
            *head += data;
            // Bytes are held until the blank line arrives. Whatever follows it, such as the start
            // of the body, goes on unchanged after the cleaned head, which gets back its closing
            // "\r\n".
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0) return;
            data = WithoutExpect(head->left(end)) + "\r\n" + head->mid(end + 4);
            *passing = true;
        }
        upstream->write(data);
    });
    QObject::connect(upstream, &QLocalSocket::readyRead, client, [=] { client->write(upstream->readAll()); });
    QObject::connect(client, &QTcpSocket::disconnected, upstream, &QLocalSocket::disconnectFromServer);
    QObject::connect(upstream, &QLocalSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
    // Deleting the client also deletes upstream, its child.
    QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    upstream->connectToServer(printServerSocket);
}

class ProxyThread : public QThread {
public:
    explicit ProxyThread(const QString& printServerSocket) : socket_(printServerSocket) {}
    // The semaphore holds the caller until run() has bound the server and stored port_.
    quint16 Listen() {
        start();
        listening_.acquire();
        return port_;
    }

private:
    void run() override {
        QTcpServer server;
        // Binds any free port on localhost.
        if (!server.listen(QHostAddress::LocalHost)) qFatal("the proxy cannot listen");
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            while (QTcpSocket* client = server.nextPendingConnection()) Forward(client, socket_);
        });
        port_ = server.serverPort();
        listening_.release();
        // The event loop serves every forwarded connection on this thread until the destructor
        // calls quit().
        exec();
    }
    const QString socket_;
    quint16 port_ = 0;
    QSemaphore listening_;
};

}  // namespace

ExpectDroppingProxy::ExpectDroppingProxy(const QString& printServerSocket) : socket_(printServerSocket) {
    auto thread = std::make_unique<ProxyThread>(printServerSocket);
    port_ = thread->Listen();
    thread_ = std::move(thread);
}

ExpectDroppingProxy::~ExpectDroppingProxy() {
    // The CUPS server is pointed back at the socket before the proxy's thread is stopped.
    Leave();
    thread_->quit();
    thread_->wait();
}

void ExpectDroppingProxy::Use() {
    // Host:port is the form CUPS_SERVER takes for a TCP server.
    const QByteArray server = "127.0.0.1:" + QByteArray::number(port_);
    qputenv("CUPS_SERVER", server);
    cupsSetServer(server.constData());
}

void ExpectDroppingProxy::Leave() {
    qputenv("CUPS_SERVER", QFile::encodeName(socket_));
    cupsSetServer(QFile::encodeName(socket_).constData());
}

std::vector<PdfPage> ReadPdf(const QString& path) {
    std::vector<PdfPage> pages;
    // Reads the -bbox output as XML; words that come before any page element are ignored.
    QXmlStreamReader xml(Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")}));
    while (!xml.atEnd()) {
        if (!xml.readNextStartElement()) continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("page")) {
            pages.push_back({a.value("width").toDouble(), a.value("height").toDouble(), {}, {}});
        } else if (xml.name() == QLatin1String("word") && !pages.empty()) {
            Word w{QString(), a.value("xMin").toDouble(), a.value("yMin").toDouble(), a.value("xMax").toDouble(),
                   a.value("yMax").toDouble()};
            // readElementText consumes the word element, taking the reader past it.
            w.text = xml.readElementText();
            pages.back().words.push_back(w);
        }
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        const QString n = QString::number(i + 1);
        const QStringList lines =
            Run(QStringLiteral("pdffonts"), {QStringLiteral("-f"), n, QStringLiteral("-l"), n, path})
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Two header lines, then one font a line, its name first.
        for (int l = 2; l < lines.size(); ++l) {
            // Keeps only the first space-separated field, so a name that contains a space is cut
            // there.
            QString name = lines[l].section(QLatin1Char(' '), 0, 0);
            // Removes a subset tag of six capital letters and a plus sign, as in "ABCDEF+Name",
            // which becomes "Name".
            name.remove(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+")));
            pages[i].fonts << name;
        }
    }
    return pages;
}

QString PdfText(const QString& path) {
    return Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

std::vector<Word> WordsNear(const PdfPage& page, double baseline, double tolerance) {
    // A word sits on the baseline when the line runs through its box, with
    // no more than a descender's depth below it.
    std::vector<Word> words;
    for (const Word& w : page.words)
        if (w.yMin < baseline && w.yMax > baseline - tolerance && w.yMax < baseline + tolerance) words.push_back(w);
    std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) { return a.xMin < b.xMin; });
    return words;
}

}  // namespace harness
