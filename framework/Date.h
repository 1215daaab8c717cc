// The current date and time in the user's short formats, read from a clock
// that tests may set.
#pragma once

#include <QString>

#include <functional>

// The current date and time, with the user's short formats.
class Date {
public:
    Date();
    QString ShortTime() const;
    QString ShortDate() const;

    // The clock every new Date reads, in milliseconds since the epoch: the
    // system's, unless one is put in here (tests do, to tell one moment from
    // another); an empty function puts the system's back.
    static void SetClock(std::function<qint64()> clock);

private:
    qint64 msecsSinceEpoch_;
};
