// Change records as the end-to-end tests and the demo place them: as the central server
// sends them (JSON objects for tamsel-hub --inject) and as the point-of-sale program queues
// them (rows of COMUNICACIONES).
#pragma once

#include <QString>
#include <QStringList>

namespace e2e {

struct Producto {
  QString codigo;
  QString nombre;
  QString precio;
  QString categoria = QStringLiteral("PLATOS");
};

struct LineaPedido {
  QString codigoProducto;
  QString cantidad;
  QString detalle;
  QString acompanamiento;  // supply code of a side dish, or empty
};

struct Cliente {
  QString nombre;
  QString direccion;
  QString telefono;
  QString documento;
  QString correo;
};

// The payload Campo1.. of a product row image (Tabla 2).
QStringList camposProducto(const Producto& p);

// JSON objects for the hub, addressed to destino.
QString jsonProducto(const QString& destino, const Producto& p);
QString jsonInsumo(const QString& destino, const QString& codigo, const QString& nombre);
QString jsonLineaPedido(const QString& destino, const Cliente& c, const LineaPedido& l);
QString jsonImpresionCuenta(const QString& destino, const QString& telefono);
QString listaJSON(const QStringList& objetos);

// An INSERT of one row image into COMUNICACIONES, as the point-of-sale program queues it.
QString sqlRegistroSaliente(const QString& origen, const QString& destino, int tabla, const QStringList& campos);

// Queues n general accounting rows (Tabla 24) numbered in Campo5 "relevo 1" .. "relevo n":
// they are copied positionally at the addressee, so a record applied twice leaves two rows.
QString sqlAsientosDeRelevo(int n, const QString& origen, const QString& destino);

}  // namespace e2e
