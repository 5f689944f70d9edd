// The hub's status as operators see it: one entry per registered site with what the hub
// last saw of it and what waits, as JSON (GET /status) and as a small HTML page (GET /).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include "hub/almacen_hub.h"
#include "hub/registro_sitios.h"

namespace hub {

struct EstadoSitio {
  SitioHub sitio;
  int esperando = 0;         // records waiting for the site
  int recibidosHoy = 0;      // records the site sent today (local day)
  int acusesPendientes = 0;  // records handed to the site and not yet acknowledged
};

struct EstadoHub {
  QString generado;   // when, UTC ISO 8601
  bool seguro = false;
  int retenidos = 0;  // records kept at the hub (for the central server)
  QList<EstadoSitio> sitios;
};

// Reads the status; ahora gives the local day for "today".
EstadoHub leerEstado(AlmacenHub& almacen, RegistroSitios& registro, bool seguro, const QDateTime& ahora);

QByteArray estadoJSON(const EstadoHub& e);
QByteArray paginaEstado(const EstadoHub& e);

}  // namespace hub
