// The current date and time, and the clock it is read from (see Date.h).
#include "framework/Date.h"

#include <QDateTime>
#include <QLocale>

#include <utility>

namespace {
std::function<qint64()>& DateClock() {
    static std::function<qint64()> clock;
    return clock;
}
}  // namespace

Date::Date() : msecsSinceEpoch_(DateClock() ? DateClock()() : QDateTime::currentMSecsSinceEpoch()) {}

void Date::SetClock(std::function<qint64()> clock) { DateClock() = std::move(clock); }

QString Date::ShortTime() const {
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch_).time(), QLocale::ShortFormat);
}

QString Date::ShortDate() const {
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch_).date(), QLocale::ShortFormat);
}
