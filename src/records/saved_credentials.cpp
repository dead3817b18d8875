#include "records/saved_credentials.h"

namespace launcher {

LAUNCHER_RECORD(SavedCredentials) {
  static const RecordSpec spec =
      record<SavedCredentials>("SavedCredentials", field("login", &SavedCredentials::login),
                               field("password", &SavedCredentials::password));
  return spec;
}

}  // namespace launcher
