// Maintenance of the catalogue tables as a whole: queue a full snapshot of supplies (table
// code 1), products (2) and recipes (3) for the central server, ask it for a fresh copy,
// report on those requests, rebuild the supplies' balances from the last count and the last
// closing, and propose the next free supply code. No sync cycle calls these; they are entry
// points for maintenance commands.
#pragma once

#include <QString>
#include <cstdint>

#include "core/variant.h"

class DAO_Conexion;
class ColaComunicaciones;
struct ValoresPrograma;

class MantenimientoInventario {
 public:
  MantenimientoInventario(DAO_Conexion& dao, ColaComunicaciones& cola, const ValoresPrograma& valores);

  // The first 50 unsent catalogue records for the server as JSON text, or "null".
  QString getInusmosProductosRzs();
  // Unsent catalogue records for the server.
  int32_t getInusmosProductosRzsNum();
  // All catalogue records for the server, sent or not.
  int32_t getInusmosProductosRzsNumAll();
  // Replaces every queued catalogue record by a full snapshot; returns the empty text.
  QString setInusmosProductosRzs();
  // Deletes the local supplies and asks the server for a fresh copy of the three tables;
  // returns the unsent catalogue records as JSON text, or "null".
  QString setSolicitudInusmosProductosRzs();
  // True when a catalogue request has been sent.
  bool getSolicitudInusmosProductosRzs();
  // Sets CANTKAL of every supply to its last counted balance, then to the balance of the
  // last closing where it has one.
  void corregirSaldosInventario();
  // Cuts Codigo to the code digits and returns the next free supply code under it.
  Variant NuevoCodigo(QString& Codigo);

 private:
  QString jsonDe(const QString& sSql);
  int32_t contar(const QString& sSql);

  DAO_Conexion& dao_;
  ColaComunicaciones& cola_;
  const ValoresPrograma& valores_;
};
