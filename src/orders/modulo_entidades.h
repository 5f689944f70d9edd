// Plain records of the point-of-sale entities that the apply handlers, the table accounts and
// the credit registration pass around: a party with its branches, a user, a product with its
// tax, and a supply. They are filled by CargadorEntidades and owned by value by the caller.
// A record that no row filled holds empty texts, zeros, false and invalid (zero) date-times.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>

// One branch or agency of a party.
struct EntSyA {
  int32_t idTercero = 0;
  QString tercero;
  QString idSyA;
  QString Nombre;
  QString Direccion;
  QString Telefono;
  QString NombreMunicipio;
  QString NombreDpto;
  QString Codigo;
};

// A party: customer, supplier, employee or partner (one row of TERCEROS).
struct EntTercero {
  int32_t IdTercero = 0;
  QString IdDocumento;
  QString Nombre;
  QString representante;
  QString TipoDocumento;
  QString Persona;
  bool GranContribuyente = false;
  bool Autorretenedor = false;
  QString regimen;
  QString Direccion;
  QString Ciudad;
  QString Telefono1;
  QString Telefono2;
  QString Mail;
  double Sangre = 0;
  QString Comentarios;
  QDateTime FNacimiento;
  QDateTime FIngreso;
  QDateTime FRetiro;
  bool SyA = false;  // the party has branches or agencies
  QString idCliente;
  bool Proveedor = false;
  bool cliente = false;
  bool empleado = false;
  bool Socio = false;
  bool Otro = false;
  QList<EntSyA> Sucursales;
};

// A user of the point-of-sale program (one row of PW).
struct EntUsuario {
  int32_t idTercero = 0;
  int32_t IdEmpleado = 0;
  QString Nombre;
  QString Documento;
  QString pw;
  QString nick;
  QString acceso;
  QString labor;
  QString lugar;
  QString Fecha;
  double Base = 0;
  QString Telefono;
  QString Direccion;
};

// A product with its tax. Currency amounts are doubles rounded to four decimals.
struct EntProducto {
  QString NombreProducto;
  double PrecioUnidad = 0;
  QString Negocio;
  QString Categoria;
  int32_t CodigoAB = 0;
  int16_t ImpX = 0;
  double ImpVr = 0;  // tax contained in the unit price
  QString descripcion;  // the tax's description
  std::array<double, 9> Precios{};  // Precio1..Precio9; 7 and 8 are price lists 1 and 2
  double PrecioDia = 0;  // the price that applies today
  QString CodigoBarras;
};

// A supply (one row of INSUMOS).
struct EntInsumo {
  QString Codigo;  // whole-number text; empty when no row was found
  QString nombre;
  int16_t Inventario = 0;
  QString Tipo;
  QString Categoria;
  QString Padre;
  QString medida;
  double Cantidad = 0;
  double Stock = 0;
  double StockMx = 0;
  QDateTime UInvF;
  double UInvC = 0;
  bool EsProducto = false;
  double CostoEstimado = 0;
  double Costo = 0;
  QString CodigoPrefijo;
};
