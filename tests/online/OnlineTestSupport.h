#pragma once

#include "util/DBUtils.h"

#include <QDate>

// The day count of a calendar date.
inline TDateTime Day(int year, int month, int day)
{
    return static_cast<TDateTime>(QDate(1899, 12, 30).daysTo(QDate(year, month, day)));
}
