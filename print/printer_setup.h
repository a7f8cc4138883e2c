#pragma once
// Print Setup and the print dialog of a job.

class QPrinter;
class QWidget;

// The print dialog for a job that prints every page: no page range is offered. False when
// cancelled.
bool PrintDialogAllPages(QWidget* owner, QPrinter& printer);

// Print Setup: the print setup dialog on the application's printer (titled "Print Setup", its
// button OK, no page range). OK makes the printer, its layout and copies the application's;
// Cancel, or a choice of a file rather than a printer, changes nothing. True when the
// application's printer was set.
bool PrintSetup(QWidget* owner);

// The same choice made in the print dialog of a job (PrintDialogAllPages), as the step before a
// print: the dialog keeps its title and its Print button.
bool PreparePrinting(QWidget* owner);
