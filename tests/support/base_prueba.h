// A fresh point-of-sale database for a test: created from the schema in a temporary folder,
// with the settings rows, the business-date control row and this branch's SUCYAGEN row,
// and a DAO_Conexion opened on it with recording notices. Everything is removed when the
// object goes away.
//
//   BasePrueba base;                       // site "0000000001" + "00001", business date 07/12/2026
//   base.dao().comando("INSERT INTO ...");
//   EXPECT_EQ(base.sitio(), "000000000100001");
#pragma once

#include <QDate>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "db/dao_conexion.h"
#include "fakes.h"

namespace prueba {

class BasePrueba {
 public:
  explicit BasePrueba(const QString& cliente = QStringLiteral("0000000001"), const QString& sucursal = QStringLiteral("00001"),
                      const QDate& fechaNegocio = QDate(2026, 12, 7), const QString& nombre = QStringLiteral("Restaurante de Prueba"));
  ~BasePrueba();

  const QString& ruta() const { return ruta_; }
  const QString& sitio() const { return sitio_; }  // the site identifier
  QString carpeta() const { return dir_.path(); }
  // The connection, opened on first use; notices go to avisos().
  DAO_Conexion& dao();
  AvisosDePrueba& avisos() { return avisos_; }
  // A second, independent connection on the same file (another process's view).
  std::unique_ptr<DAO_Conexion> otraConexion(AvisosDePrueba& avisos) const;

 private:
  QTemporaryDir dir_;
  QString ruta_;
  QString sitio_;
  AvisosDePrueba avisos_;
  std::unique_ptr<DAO_Conexion> dao_;
};

// Creates a database file named nombreArchivo in dir and returns its path.
QString crearBasePrueba(const QTemporaryDir& dir, const QString& nombreArchivo = QStringLiteral("pos.mdb"),
                        const QString& cliente = QStringLiteral("0000000001"), const QString& sucursal = QStringLiteral("00001"),
                        const QDate& fechaNegocio = QDate(2026, 12, 7));

}  // namespace prueba
