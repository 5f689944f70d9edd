// Test environment of the order handlers: a fresh database file with the point-of-sale tables,
// the domain services wired over it, a fixed clock and recording notices, and helpers to
// place received change records for this site and to read rows back.
#pragma once

#include <gtest/gtest.h>

#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "apply/servicios.h"
#include "core/conversiones.h"
#include "core/valores_programa.h"
#include "db/dao_conexion.h"
#include "support/base_prueba.h"
#include "support/fakes.h"

// Campo1.. of an order line, and the same with the customer's name, address and telephone.
inline QMap<int, QString> linea(const QString& producto, const QString& cantidad = QStringLiteral("1"),
                                const QString& detalle = {}) {
  QMap<int, QString> c{{1, producto}, {2, cantidad}};
  if (!detalle.isEmpty()) c[3] = detalle;
  return c;
}

inline QMap<int, QString> conCliente(QMap<int, QString> c, const QString& nombre, const QString& telefono) {
  c[4] = nombre;
  c[5] = QStringLiteral("Calle 10 # 20-30");
  c[6] = telefono;
  return c;
}

class EntornoPedidos : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = std::make_unique<prueba::BasePrueba>();
    valores_.fechaTrabajo = QStringLiteral("2026-12-07");
    servicios_ = std::make_unique<ServiciosSincronizador>(dao(), valores_, reloj_, avisos());
  }

  DAO_Conexion& dao() { return base_->dao(); }
  AvisosDePrueba& avisos() { return base_->avisos(); }
  ServiciosSincronizador& servicios() { return *servicios_; }

  // A received record addressed to this site: Campo1.. from campos (1-based keys).
  void recibir(int tabla, const QString& funcion, const QMap<int, QString>& campos) {
    QString columnas = QStringLiteral("Servicio, Tabla, Origen, Destino, Funcion, Enviado");
    QString marcas = QStringLiteral("?, ?, ?, ?, ?, ?");
    Parametros valores{Variant(int32_t(2)), Variant(int32_t(tabla)), Variant("000000000000000"),
                       Variant(dao().getSyASys()), Variant(funcion), Variant(false)};
    for (auto it = campos.begin(); it != campos.end(); ++it) {
      columnas += QStringLiteral(", Campo%1").arg(it.key());
      marcas += QStringLiteral(", ?");
      valores.push_back(Variant(it.value()));
    }
    dao().comandoDatos("INSERT INTO COMUNICACIONES (" + columnas + ") VALUES (" + marcas + ")", valores);
  }

  void aplicar() { servicios().aplicador().aplicarComunicacion(); }

  // The single value of a query, or Null when no row comes back.
  Variant valor(const QString& sql, const Parametros& p = {}) {
    auto rs = dao().Query(sql, p);
    return DAO_Conexion::RsVacio(rs) ? Variant::nulo() : rs->fieldValue(0);
  }
  // Rows of COMANDAS other than the business-date control row.
  int lineasComandas() { return contar("SELECT COUNT(*) FROM COMANDAS WHERE NOMBREPRODUCTO <> 'Registro de Control'"); }
  int contar(const QString& sql, const Parametros& p = {}) { return vb::CLng(valor(sql, p)); }
  QString texto(const QString& sql, const Parametros& p = {}) {
    const Variant v = valor(sql, p);
    return v.esNulo() ? QString() : vb::CStr(v);
  }

  void producto(int32_t codigo, const QString& nombre, double precio) {
    dao().comandoDatos(
        "INSERT INTO PRODUCTOS (CodigoAB, NombreProducto, PrecioUnidad, Negocio, Categoria, ImpX) "
        "VALUES (?, ?, ?, 'Cocina', 'Platos', 1)",
        {Variant(codigo), Variant(nombre), Variant(precio)});
  }
  void insumo(int32_t codigo, const QString& nombre, double costo) {
    dao().comandoDatos("INSERT INTO INSUMOS (Codigo, Nombre, Categoria, Costo) VALUES (?, ?, 'Varios', ?)",
                       {Variant(codigo), Variant(nombre), Variant(costo)});
  }
  void tercero(const QString& documento, const QString& nombre, const QString& telefono) {
    dao().comandoDatos(
        "INSERT INTO TERCEROS (IdDocumento, Nombre, Telefono1, Direccion, representante, TipoDocumento, Persona, "
        "regimen, Ciudad, Mail, Comentarios, FNacimiento, FIngreso, FRetiro) VALUES (?, ?, ?, 'CALLE 1', 'No Definido', "
        "'NIT', 'Juridica', 'Comun', 'Cali', 'a@b.co', '', '2000-01-01', '2020-01-01', '2099-01-01')",
        {Variant(documento), Variant(nombre), Variant(telefono)});
  }

  RelojFijo reloj_{QDateTime(QDate(2026, 12, 7), QTime(20, 15, 30), Qt::UTC)};
  ValoresPrograma valores_;
  std::unique_ptr<prueba::BasePrueba> base_;
  std::unique_ptr<ServiciosSincronizador> servicios_;
};
