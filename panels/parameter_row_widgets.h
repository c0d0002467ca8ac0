#pragma once
#include "panels/parameter_rows.h"

class QGroupBox;

// Creates the controls of all parameter rows from the row table (read side in `readGroup`,
// set side in `setGroup`) and the read-all/set-all buttons and the footnote below them, in
// their design state: row controls hidden except the read and set buttons.
ParameterPanel BuildParameterPanel(QGroupBox *readGroup, QGroupBox *setGroup);
