// The status command: what a script or a monitoring system learns about the agent of one
// configuration folder without starting the cycle, also while an agent runs there. It reads
// the database without writing to it, the agent's state file and the folder's lock.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

struct InformeEstado {
  static constexpr int kBien = 0;
  static constexpr int kDegradado = 1;  // last exchange older than kMinutosSinIntercambio, or records set aside
  static constexpr int kDetenido = 2;   // no agent running, or the database cannot be read
  static constexpr int kMinutosSinIntercambio = 5;

  int codigo = kDetenido;
  QString texto;     // for people, one "name: value" per line
  QJsonObject json;  // the same, for programs
};

// carpeta: the folder of Acceso. rutaEstado: the agent's state file (empty: the site's file
// in the state folder).
InformeEstado consultarEstado(const QString& carpeta, const QDateTime& ahora, const QString& rutaEstado = QString());

// The pid of the agent holding the folder's lock, or 0 when none runs.
qint64 agenteEnMarcha(const QString& carpeta);
