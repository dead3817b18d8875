#include "records/user_account.h"

namespace launcher {

LAUNCHER_RECORD(UserAccount) {
  static const RecordSpec spec = record<UserAccount>(
      "UserAccount", field("id", &UserAccount::id), field("uuid", &UserAccount::uuid),
      field("nickname", &UserAccount::nickname), field("email", &UserAccount::email),
      field("roleId", &UserAccount::role_id), field("roleName", &UserAccount::role_name),
      field("roleColor", &UserAccount::role_color), field("money", &UserAccount::money),
      field("donateRoles", &UserAccount::donate_roles));
  return spec;
}

}  // namespace launcher
