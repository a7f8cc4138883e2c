#pragma once
// Small helpers shared by long operations and printing.

#include <QString>

// Dispatches every pending event of the UI thread; returns 0.
int PumpMessages();

// The printer the application prints to: the one chosen last, else the system's default printer
// (taken as the application's printer from then on); "Failed" when there is none.
QString GetDefaultPrinterName();
// Print set-up records its choice here; an empty name forgets it.
void SetApplicationPrinter(const QString& name);
