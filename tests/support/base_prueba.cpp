/*
 * Creates a throwaway database file in a temporary folder and opens connections on it. The
 * constructor builds the file and keeps the site identifier that creation returns. dao() opens the
 * shared connection the first time it is called. otraConexion opens an extra, separately owned
 * connection on the same file, reporting to notices the caller supplies.
 */
#include "base_prueba.h"

#include <stdexcept>

#include "db/crear_base.h"

namespace prueba {

QString crearBasePrueba(const QTemporaryDir& dir, const QString& nombreArchivo, const QString& cliente, const QString& sucursal,
                        const QDate& fechaNegocio) {
  if (!dir.isValid()) throw std::runtime_error("temporary folder not available");
  const QString ruta = dir.filePath(nombreArchivo);
  db::crearBaseDatos(ruta, cliente, sucursal, QStringLiteral("Restaurante de Prueba"), fechaNegocio);
  return ruta;
}

BasePrueba::BasePrueba(const QString& cliente, const QString& sucursal, const QDate& fechaNegocio, const QString& nombre) {
  if (!dir_.isValid()) throw std::runtime_error("temporary folder not available");
  ruta_ = dir_.filePath(QStringLiteral("pos.mdb"));
  sitio_ = db::crearBaseDatos(ruta_, cliente, sucursal, nombre, fechaNegocio);
}

// The shared connection is released in the destructor body, so it closes before any member is
// destroyed, including the temporary folder that holds its file.
BasePrueba::~BasePrueba() { dao_.reset(); }

DAO_Conexion& BasePrueba::dao() {
  // Opened lazily, so building a BasePrueba alone never connects; each later call returns the same
  // connection, whose notices go to avisos_.
  if (!dao_) {
    dao_ = std::make_unique<DAO_Conexion>(avisos_);
    dao_->setDataFile(ruta_);
    dao_->conectar();
  }
  return *dao_;
}

// Unlike dao(), nothing is cached: each call opens a new connection, and the caller owns it and
// its notices object.
std::unique_ptr<DAO_Conexion> BasePrueba::otraConexion(AvisosDePrueba& avisos) const {
  auto d = std::make_unique<DAO_Conexion>(avisos);
  d->setDataFile(ruta_);
  d->conectar();
  return d;
}

}  // namespace prueba
