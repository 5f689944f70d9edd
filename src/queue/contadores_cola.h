// How many change records wait in COMUNICACIONES: to go out to the server, received and
// waiting to be applied, and set aside after failing. Read by the agent for its tray tip and
// by the status command.
#pragma once

#include <QString>
#include <QtGlobal>

class DAO_Conexion;

struct ContadoresCola {
  qint64 porEnviar = -1;  // -1: not counted yet
  qint64 porAplicar = -1;
  qint64 apartados = 0;
};

// sitio: this site's identifier (getSyASys).
ContadoresCola contarCola(DAO_Conexion& dao, const QString& sitio);
