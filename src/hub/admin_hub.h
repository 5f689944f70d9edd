// The hub's administration commands on its register: "site add|list|revoke|rotate" and
// "operator add|list|revoke". Each prints its result on out (a new key exactly once) and
// returns the program's exit code; errors go to err.
#pragma once

#include <QStringList>
#include <QTextStream>

#include "hub/registro_sitios.h"

namespace hub {

// args: the words after "site" or "operator" (the first being that word).
int administrar(RegistroSitios& registro, const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace hub
