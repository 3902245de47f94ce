/*
 * Registers four callbacks with the run, each re-emitting its plain value as a signal of this
 * object, which the lambdas capture by pointer.
 */
#include "gui/conversion/ConversionRunBridge.h"

#include "conversion/ConversionRun.h"

TConversionRunBridge::TConversionRunBridge(TConversionRun& run, QObject* parent)
    : QObject(parent)
{
    run.SetEvents({[this](int row) { emit RowChanged(row); },
                   [this](int position) { emit ProgressChanged(position); },
                   [this] { emit RunEnded(); }});
    run.SetRowsAdded([this] { emit RowsAdded(); });
}
