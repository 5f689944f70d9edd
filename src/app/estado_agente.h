// EstadoAgente: what the agent tells about itself. It holds the conditions that matter to
// whoever watches the agent (start-up failed, paused, database not writable, no connection,
// an unusable reply, records set aside, an exchange under way, the last good exchange) and
// derives from them the tray picture and tip, which always show the worst current one, and
// the summary that the status command reads back from the state file.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include "queue/contadores_cola.h"
#include "tray/iconos_estado.h"

struct VistaEstado {
  EstadoIcono icono = EstadoIcono::Desconectado;
  QString estado;  // the state line: "Sincronizacion satisfactoria", "Error de conexion", ...
  QString tip;     // the whole tray tip
  bool operator==(const VistaEstado&) const = default;
};

class EstadoAgente {
 public:
  // The tray tip's room, as the tray record has it.
  static constexpr int kLargoTip = 127;

  QString sitio;
  QString nombreSitio;             // setting "Nombre Establecimiento"
  QString arranqueFallido;         // why the agent could not start; empty once started
  bool pausado = false;
  QString baseNoEscribible;        // why the database cannot be written; empty when it can
  bool sinConexion = false;        // the last attempt to reach the server failed
  bool respuestaNoUsable = false;  // connected, but the last reply could not be used
  bool enIntercambio = false;
  QDateTime ultimoIntercambio;     // the last exchange whose reply was used
  ContadoresCola contadores;
  QString ultimoError;
  QDateTime momentoUltimoError;

  // The worst current condition, with the site's name, the last exchange and the counts.
  VistaEstado vista() const;
  // The state line leaving out a passing exchange: it changes only when a condition does.
  QString resumen() const;

  void anotarError(const QString& texto, const QDateTime& momento) {
    ultimoError = texto;
    momentoUltimoError = momento;
  }

  // The state file of a running agent, read by the status command.
  QJsonObject aJson() const;
  static EstadoAgente desdeJson(const QJsonObject& o);

 private:
  VistaEstado condicion(bool contarIntercambio) const;
};
