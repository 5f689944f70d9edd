// A running agent for tests: a fresh site database, an Acceso file pointing at it, a test
// server on 127.0.0.1, recording notices and a tray stand-in whose lines are kept. The timer
// interval is an hour, so ticks happen only when the test calls tic().
#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "app/sincronizador.h"
#include "core/conversiones.h"
#include "servidor_prueba.h"
#include "support/base_prueba.h"
#include "support/fakes.h"
#include "tray/cls_systray.h"

class AgentePrueba {
 public:
  AgentePrueba() { escribirAcceso(base.ruta() + QStringLiteral("\r\nModo Ejecuc:SOPORTE\r\n")); }

  void escribirAcceso(const QString& contenido) {
    QFile f(base.carpeta() + QStringLiteral("/Acceso"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(contenido.toUtf8());
  }

  ConfiguracionAgente configuracion() const {
    ConfiguracionAgente c;
    c.carpetaPrograma = base.carpeta();
    c.servidor = QStringLiteral("127.0.0.1");
    c.puerto = servidor.puerto();
    c.intervaloMs = 3600 * 1000;
    return c;
  }

  Sincronizador& iniciar() { return iniciar(configuracion()); }
  Sincronizador& iniciar(const ConfiguracionAgente& c) {
    agente = std::make_unique<Sincronizador>(c, avisos, reloj, bandeja);
    agente->cargar(nullptr);
    return *agente;
  }

  // One tick, then waits for the exchange it started to end.
  void tic() {
    agente->timerOps_Timer();
    esperarHasta([this] { return !agente->enEspera() && !agente->esperandoConexion(); });
  }

  int contar(const QString& sql) {
    auto rs = base.dao().Query(sql);
    return vb::CLng((*rs)[0]);
  }

  prueba::BasePrueba base;
  ServidorPrueba servidor;
  RelojFijo reloj;
  AvisosDePrueba avisos;
  QStringList lineasBandeja;
  clsSystray bandeja{false, [this](const QString& l) { lineasBandeja.append(l); }};
  std::unique_ptr<Sincronizador> agente;
};
