/*
 * Maps an errno value left by a failed host file operation to the matching Windows error code.
 * ENOENT alone needs the path: if the folder holding the last component exists, only that
 * component is missing (file not found), otherwise a folder on the way is missing (path not
 * found). Any errno not listed gives the general failure code.
 */
#include "platform/windows_error.h"

#include <cerrno>

#include "platform/file_ops.h"

namespace platform {
namespace {

bool FolderOfExists(const std::string& host_path) {
  const size_t slash = host_path.find_last_of('/');
  // No slash means the current folder, and a slash only at index 0, as in "/a", means the root;
  // "dir/sub/f" checks "dir/sub".
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : host_path.substr(0, slash);
  return HostFolderExists(folder);
}

}  // namespace

int WindowsErrorOf(int err, const std::string& host_path) {
  switch (err) {
    case ENOENT: return FolderOfExists(host_path) ? kErrorFileNotFound : kErrorPathNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR: return kErrorAccessDenied;
    case EXDEV: return kErrorNotSameDevice;
    case EROFS: return kErrorWriteProtect;
    case EBUSY:
    case ETXTBSY: return kErrorSharingViolation;
    case EINVAL: return kErrorInvalidParameter;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kErrorDiskFull;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case EEXIST: return kErrorAlreadyExists;
    case ENAMETOOLONG: return kErrorFilenameTooLong;
    case EIO: return kErrorIoDevice;
    case ELOOP: return kErrorCantResolveFilename;
    default: return kErrorGenFailure;
  }
}

}  // namespace platform
