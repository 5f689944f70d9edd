// AlmacenPostgres: the hub's store in a PostgreSQL database, for a chain that outgrows one
// machine. Several hub processes may share one database: they coordinate only through its
// transactions and row locks. The schema version is the row of ESQUEMA_HUB.
#pragma once

#include <QString>
#include <memory>

#include "hub/almacen_hub.h"

class Avisos;

namespace hub {

class ConexionPG;

class AlmacenPostgres : public AlmacenHub {
 public:
  // Connects with a libpq URI ("postgresql://USER@HOST[:PORT]/DB"), creating the tables when
  // missing and upgrading an older schema. Raises ErrorVB when it cannot connect, or when the
  // schema is newer than this program's.
  AlmacenPostgres(const QString& uri, Avisos& avisos);
  ~AlmacenPostgres() override;

  int pendientes(const QString& sitio) override;
  int retenidosEnHub() override;
  int entregadosSinAcuse(const QString& sitio, qint64 hastaId) override;
  int recibidosDesde(const QString& sitio, const QString& desdeUtc) override;
  RegistroSitios& registro() override;
  int versionEsquema() override;
  QString descripcion() const override;

  static int versionActual();

 protected:
  std::unique_ptr<Transaccion> comenzar() override;
  std::optional<QString> huellaRecibida(const QString& sitio, const QString& idLocal) override;
  void anotarRecibido(const QString& sitio, const QString& idLocal, const QString& huella, qint64 idHub,
                      bool conocido) override;
  qint64 guardar(const RegistroHub& r, const QString& remitente, const QString& idRemitente, bool pendiente) override;
  bool aplicarAcuse(const QString& sitio, qint64 idHub) override;
  bool pendienteParaOtro(const QString& sitio, qint64 idHub) override;
  std::vector<RegistroPendiente> leerPendientes(const QString& sitio, int limite) override;
  // Two statements whatever the batch's size: the known pairs read and locked, then every
  // write at once.
  bool escribirLote(const QString& sitio, const std::vector<ElementoLote>& elementos,
                    std::vector<EscritoLote>& escritos) override;

 private:
  class TransaccionPG;
  void migrar();

  QString uri_;
  Avisos& avisos_;
  std::unique_ptr<ConexionPG> conn_;
  std::unique_ptr<RegistroSitios> registro_;
  int nivel_ = 0;  // open transactions: 1 is the transaction, more are savepoints
};

}  // namespace hub
