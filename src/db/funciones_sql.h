// The Access functions that the point-of-sale statements call, registered on a SQLite
// connection: UCASE, LCASE (accented letters folded too), ISNUMERIC, CSTR, CINT, CLNG, CDBL,
// CSNG, CBOOL, CDATE, NZ, VAL, LEN, FORMAT, LEFT, RIGHT, MID, TRIM and ISNULL (the last five
// under jet_* names, since SQLite reserves or defines them otherwise), and jet_conv, the
// conversion of a value written into a typed column. A function that fails reports the
// error as "[[number]] description", which the connection turns back into an ErrorVB.
#pragma once

struct sqlite3;

namespace db {

// Returns SQLite's result code (0 when every function was registered).
int registrarFuncionesJet(sqlite3* db);

}  // namespace db
