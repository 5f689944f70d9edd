// A hub in the test's own process: a fresh hub database in a temporary folder and its
// server, whose log lines are kept. The server is not listening yet.
#pragma once

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "hub/almacen_hub.h"
#include "hub/servidor_hub.h"
#include "support/fakes.h"

struct HubPrueba {
  HubPrueba() {
    almacen = hub::abrirAlmacenHub(dir.filePath(QStringLiteral("hub.sqlite")), avisos);
    servidor = std::make_unique<hub::ServidorHub>(*almacen, [this](const QString& l) { log << l; });
  }
  bool escuchar() { return servidor->escuchar(QHostAddress::LocalHost, 0); }
  bool hayLinea(const QString& texto) const {
    for (const QString& l : log)
      if (l.contains(texto)) return true;
    return false;
  }

  QTemporaryDir dir;
  AvisosDePrueba avisos;
  std::unique_ptr<hub::AlmacenHub> almacen;
  std::unique_ptr<hub::ServidorHub> servidor;
  QStringList log;
};
