/*
 * Builds change records for the end-to-end tests in two forms: JSON objects that name a site as
 * Destino and carry payload fields for the hub, and INSERT statements that queue a row in a site's
 * COMUNICACIONES table. objeto and sqlRegistroSaliente both turn a field list into Campo1, Campo2,
 * … in order, and textoJSON and literal quote each value for JSON or SQL.
 */
#include "registros_e2e.h"

namespace e2e {

namespace {

// Backslashes are doubled before quotes are escaped, so the backslash added for a quote is not
// doubled again: a"b becomes "a\"b".
QString textoJSON(const QString& s) {
  QString r = s;
  r.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
  return QLatin1Char('"') + r + QLatin1Char('"');
}

// Tabla goes out as a string and Funcion is always "A". Empty fields are still written, so {"x",
// ""} gives "Campo1":"x","Campo2":"".
QString objeto(const QString& destino, int tabla, const QStringList& campos) {
  QString o = QStringLiteral("{\"Destino\":%1,\"Tabla\":\"%2\",\"Funcion\":\"A\"").arg(textoJSON(destino)).arg(tabla);
  for (int i = 0; i < campos.size(); ++i) o += QStringLiteral(",\"Campo%1\":%2").arg(i + 1).arg(textoJSON(campos[i]));
  return o + QLatin1Char('}');
}

// Doubles each single quote for SQL: O'Neil becomes 'O''Neil'.
QString literal(const QString& s) {
  QString r = s;
  return QLatin1Char('\'') + r.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

}  // namespace

QStringList camposProducto(const Producto& p) {
  // Code, name, category, business line, -, -, tax code, -, unit price, -, -, blocked,
  // Precio1 .. Precio9.
  QStringList c = {p.codigo, p.nombre, p.categoria, QStringLiteral("COCINA"), QString(), QString(), QStringLiteral("0"),
                   QString(), p.precio, QString(), QString(), QStringLiteral("0")};
  // With the 12 fields above, indices 13 to 21 fill Campo13..Campo21 (Precio1..Precio9), giving 21
  // fields.
  for (int i = 13; i <= 21; ++i) c << p.precio;
  return c;
}

QString jsonProducto(const QString& destino, const Producto& p) { return objeto(destino, 2, camposProducto(p)); }

QString jsonInsumo(const QString& destino, const QString& codigo, const QString& nombre) {
  // Code, name, inventory flag, -, category, -, -, -, unit of measure.
  return objeto(destino, 1,
                {codigo, nombre, QStringLiteral("1"), QString(), QStringLiteral("ACOMPANAMIENTOS"), QString(), QString(),
                 QString(), QStringLiteral("Unidad")});
}

QString jsonLineaPedido(const QString& destino, const Cliente& c, const LineaPedido& l) {
  // Starts with 31 empty strings so unset fields go out as "" up to Campo31; index 15 is Campo16
  // and index 29 is Campo30.
  QStringList campos(31);
  campos[0] = l.codigoProducto;
  campos[1] = l.cantidad;
  campos[2] = l.detalle;
  campos[3] = c.nombre;
  campos[4] = c.direccion;
  campos[5] = c.telefono;
  campos[6] = l.acompanamiento;
  campos[15] = QStringLiteral("0");
  campos[16] = c.documento;
  campos[29] = c.correo;
  return objeto(destino, 22, campos);
}

QString jsonImpresionCuenta(const QString& destino, const QString& telefono) {
  return objeto(destino, 22, {telefono, QStringLiteral("Impresion Cuenta")});
}

QString listaJSON(const QStringList& objetos) {
  return QLatin1Char('[') + objetos.join(QStringLiteral(",\n")) + QLatin1Char(']');
}

// Servicio 2 and Enviado 0 mark the row as unsent, and each field adds one column and one value in
// step.
QString sqlRegistroSaliente(const QString& origen, const QString& destino, int tabla, const QStringList& campos) {
  QString columnas = QStringLiteral("Servicio, Tabla, Origen, Destino, Funcion, Enviado");
  QString valores = QStringLiteral("2, %1, %2, %3, 'A', 0").arg(tabla).arg(literal(origen), literal(destino));
  for (int i = 0; i < campos.size(); ++i) {
    columnas += QStringLiteral(", Campo%1").arg(i + 1);
    valores += QStringLiteral(", ") + literal(campos[i]);
  }
  return QStringLiteral("INSERT INTO COMUNICACIONES (%1) VALUES (%2);").arg(columnas, valores);
}

// The recursive CTE counts from 1 to n, so a single statement queues all n rows.
QString sqlAsientosDeRelevo(int n, const QString& origen, const QString& destino) {
  return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                        "INSERT INTO COMUNICACIONES (Servicio, Tabla, Origen, Destino, Funcion, Enviado, Campo2, Campo3, "
                        "Campo5, Campo6) SELECT 2, 24, '%2', '%3', 'A', 0, '07/12/2026', '110505', 'relevo ' || i, "
                        "'1000' FROM n;")
      .arg(n)
      .arg(origen, destino);
}

}  // namespace e2e
