// AlmacenSQLite: the hub's store in one SQLite file, the embedded default. One process owns
// the file; its schema version is the file's user_version.
#pragma once

#include <QString>
#include <memory>

#include "hub/almacen_hub.h"

class Avisos;
class DAO_Conexion;
namespace db {
class PuntosDeControl;
}

namespace hub {

class AlmacenSQLite : public AlmacenHub {
 public:
  // Opens the hub database at ruta, creating the file and its tables when missing and
  // upgrading an older schema. Raises ErrorVB when the file cannot be created or opened, or
  // when its schema is newer than this program's.
  AlmacenSQLite(const QString& ruta, Avisos& avisos);
  ~AlmacenSQLite() override;

  int pendientes(const QString& sitio) override;
  int retenidosEnHub() override;
  int entregadosSinAcuse(const QString& sitio, qint64 hastaId) override;
  int recibidosDesde(const QString& sitio, const QString& desdeUtc) override;
  RegistroSitios& registro() override;
  int versionEsquema() override;
  QString descripcion() const override { return ruta_; }

  // The schema version this program creates and understands.
  static int versionActual();

 protected:
  std::unique_ptr<Transaccion> comenzar() override;
  std::optional<QString> huellaRecibida(const QString& sitio, const QString& idLocal) override;
  QHash<QString, QString> huellasRecibidas(const QString& sitio, const QStringList& idsLocales) override;
  void anotarRecibido(const QString& sitio, const QString& idLocal, const QString& huella, qint64 idHub,
                      bool conocido) override;
  qint64 guardar(const RegistroHub& r, const QString& remitente, const QString& idRemitente, bool pendiente) override;
  bool aplicarAcuse(const QString& sitio, qint64 idHub) override;
  bool pendienteParaOtro(const QString& sitio, qint64 idHub) override;
  std::vector<RegistroPendiente> leerPendientes(const QString& sitio, int limite) override;

 private:
  void migrar();

  QString ruta_;
  std::unique_ptr<DAO_Conexion> dao_;
  std::unique_ptr<RegistroSitios> registro_;
  std::unique_ptr<db::PuntosDeControl> puntos_;  // after dao_: stops before the connection closes
};

}  // namespace hub
