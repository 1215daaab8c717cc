// The hand-over of a finished PDF to the print system (CUPS) and its answer:
// the page surface's last step for a printer, inside the framework.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QPrinter;

// How long, in seconds, the print server may stay silent while a job is
// handed over to it: it takes no byte of the job and gives no answer. A job
// that still flows, however slowly, is never cut off.
constexpr int kPrintServerSilenceSeconds = 15;

// The print server as the boxes name it: the one libcups asks from this
// thread, a host or the path of a local socket.
QString PrintServerName();

// Why a job was not made: what went wrong, and what became of the print.
struct CupsJobFailure {
    QString failure;
    QString outcome;
};

// Hands the PDF at `pdfPath` to the print system as the job `jobName`, for
// the printer's queue, with the printer's paper, orientation, copies, sides
// and colour and the options its dialog chose for CUPS (name, value, name,
// value ...). Returns nothing once the print system has made the job; else
// why not. The file is left as it is. The job goes from a thread of its own
// while the event loop runs with the user's input held: a quit is served
// at once and gives the job up.
std::optional<CupsJobFailure> SubmitPdfToCups(const QPrinter& printer, const QStringList& dialogOptions,
                                              const QString& pdfPath, const QString& jobName);
