// The request codes of the fragment-database server and their service names.
#ifndef TESSEL_FRAGSERV_H
#define TESSEL_FRAGSERV_H

// A request is its int code followed by its arguments in the binary encoding, one request per
// connection. tessel sends 3 (version), 4 and 5 (label sets), 9 and 59 (store, fetch a model).
enum FragServRequest {
  kServiceLoop = 1,
  kServiceIsUp = 2,
  kServiceVersion = 3,
  kServiceResSetByQuery = 4,
  kServiceTfoSetByQuery = 5,
  kServiceResSetByResLabel = 6,
  kServiceResSetByTfoLabel = 7,
  kServiceStoreModel = 9,
  kServiceFetchModel = 59,
};

// A fetch-model reply whose status is this carries a model.
constexpr int kFetchModelFound = 9;

// The name of a service code 1 to 7; null for any other code.
const char* ServiceName(int code);

#endif
