"""Finding and loading the Quorvane library, and calling its readers.

Where the library is looked for, first match wins:

1. the path given to :class:`Library` or :func:`load_library`;
2. the environment variable ``QUORVANE_LIBRARY`` (when it is set, the file it
   names must exist; nothing else is tried);
3. the copy the install put inside the package (``quorvane/_lib/``);
4. the build tree of the checkout this package sits in
   (``build/linux/bin/libquorvane.so``; on Windows
   ``build/windows/bin/Quorvane.dll`` for a 32-bit interpreter and
   ``build/windows64/bin/Quorvane.dll`` for a 64-bit one).

On Windows the DLL must match the interpreter (32-bit ``Quorvane.dll`` for a
32-bit Python, the 64-bit build for a 64-bit one) and is loaded with
``ctypes.WinDLL`` (stdcall); on Linux ``libquorvane.so`` is loaded with
``ctypes.CDLL``.
"""

from __future__ import annotations

import ctypes
import errno
import functools
import os
import struct
import threading
from collections.abc import Callable
from pathlib import Path

from .errors import InvalidFileError, LayoutError, LibraryNotFoundError, PathArg, UnreadableFileError


ENVIRONMENT_VARIABLE = "QUORVANE_LIBRARY"

_PACKAGE = Path(__file__).resolve().parent
_IS_WINDOWS = os.name == "nt"
_IS_64BIT = struct.calcsize("P") == 8

# What each reader's refusal means, by whether the length was left untouched.
# The minimum sizes: a program file needs its 68-byte header, a comment file
# its 72-byte header, a parameter file more than 256 bytes.
_MINIMUM_SIZE = {"program": 68, "comment": 72, "parameter": 257}
_UNTOUCHED_REASON = {
    "program": "refused (length untouched): the file cannot be opened or read, or memory ran out",
    "comment": (
        "refused (length untouched): the file cannot be opened or read, its entry count is 0, "
        "its entry table does not fit the file, or memory ran out"
    ),
    "parameter": (
        "refused (length untouched): the file cannot be opened or read, it holds no settings block "
        "at or after byte 256, or memory ran out"
    ),
}
_ZERO_REASON = (
    "refused (length 0): not a valid program file: header byte 42 is not 1, a record is damaged, "
    "or a circuit block cannot be closed"
)
_EXPORTS = {"program": "GetLadderData", "comment": "GetLadderCommentData", "parameter": "GetLadderAddressData"}

# outLen starts at this value; the readers store only lengths of 0 or more.
_UNTOUCHED = -1


def _library_file_name() -> str:
    return "Quorvane.dll" if _IS_WINDOWS else "libquorvane.so"


def _bundled_copy() -> Path:
    if _IS_WINDOWS:
        return _PACKAGE / "_lib" / ("win64" if _IS_64BIT else "win32") / "Quorvane.dll"
    return _PACKAGE / "_lib" / "libquorvane.so"


def _build_tree_copy() -> Path | None:
    """The library in the build tree of the checkout this package is part of."""
    repo = _PACKAGE.parent.parent
    if not (repo / "include" / "Quorvane.h").is_file():
        return None
    if _IS_WINDOWS:
        return repo / "build" / ("windows64" if _IS_64BIT else "windows") / "bin" / "Quorvane.dll"
    return repo / "build" / "linux" / "bin" / "libquorvane.so"


def find_library(path: str | os.PathLike[str] | None = None) -> Path:
    """The library file to load, in the order this module describes.

    Raises :class:`LibraryNotFoundError` naming every place it looked.
    """
    if path is not None:
        explicit = Path(path)
        if not explicit.is_file():
            raise LibraryNotFoundError(f"no Quorvane library at {explicit}", (str(explicit),))
        return explicit
    named = os.environ.get(ENVIRONMENT_VARIABLE)
    if named:
        env_path = Path(named)
        if not env_path.is_file():
            raise LibraryNotFoundError(
                f"{ENVIRONMENT_VARIABLE} names {named}, which is not a file", (f"{ENVIRONMENT_VARIABLE}={named}",)
            )
        return env_path
    tried = [f"{ENVIRONMENT_VARIABLE} (not set)"]
    for candidate in (_bundled_copy(), _build_tree_copy()):
        if candidate is None:
            continue
        if candidate.is_file():
            return candidate
        tried.append(str(candidate))
    raise LibraryNotFoundError(
        f"no {_library_file_name()} found; build the project (cmake --preset linux && cmake --build --preset linux), "
        f"set {ENVIRONMENT_VARIABLE}, or pass the path. Tried: " + ", ".join(tried),
        tuple(tried),
    )


def _check_windows_machine(path: Path) -> None:
    """Refuses a DLL built for the other word size, in words rather than WinError 193."""
    try:
        with open(path, "rb") as f:
            head = f.read(4096)
        pe = int.from_bytes(head[0x3C:0x40], "little")
        machine = int.from_bytes(head[pe + 4 : pe + 6], "little")
    except (OSError, ValueError):
        return
    wanted = 0x8664 if _IS_64BIT else 0x014C
    names = {0x8664: "64-bit", 0x014C: "32-bit"}
    if machine in names and machine != wanted:
        raise LibraryNotFoundError(
            f"{path} is a {names[machine]} DLL; this Python is {names[wanted]} and needs the {names[wanted]} build",
            (str(path),),
        )


def encode_path(path: PathArg) -> bytes:
    """The path as the library's readers take it: 8-bit characters, zero-free.

    ``bytes`` are passed as they are. A ``str`` (or a path object) is encoded
    with :func:`os.fsencode` on POSIX and with the ANSI code page (``mbcs``)
    on Windows, where a name that the code page cannot spell raises
    :class:`UnicodeEncodeError`. A zero byte inside the path raises
    :class:`ValueError` (the library would silently read a shorter path).
    """
    raw = os.fspath(path)
    if isinstance(raw, str):
        raw = raw.encode("mbcs") if _IS_WINDOWS else os.fsencode(raw)
    if not isinstance(raw, bytes):
        raise TypeError(f"a path must be str, bytes or os.PathLike, not {type(path).__name__}")
    if b"\0" in raw:
        raise ValueError(f"embedded null byte in path {raw!r}")
    return raw


def _raise_if_missing(raw: bytes, original: PathArg) -> int | None:
    """FileNotFoundError when nothing is at the path; otherwise its size, when known.

    The library's open creates a missing file (empty), so this runs first.
    The check follows symbolic links, as the open does: a dangling link counts
    as missing. On Windows the path is checked as the ANSI path the library
    will open.
    """
    if _IS_WINDOWS:
        return _windows_size(raw, original)
    try:
        return os.stat(raw).st_size
    except FileNotFoundError:
        raise FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), original) from None
    except OSError:
        return None  # let the library find out (and refuse) in its own way


@functools.cache
def _get_file_attributes() -> Callable[[bytes], int]:
    """kernel32's GetFileAttributesA, typed once: the ANSI path test the library's open matches."""
    function = ctypes.WinDLL("kernel32", use_last_error=True).GetFileAttributesA  # type: ignore[attr-defined]
    function.argtypes = (ctypes.c_char_p,)
    function.restype = ctypes.c_uint32
    return function  # type: ignore[no-any-return]


def _windows_size(raw: bytes, original: PathArg) -> int | None:
    if _get_file_attributes()(raw) == 0xFFFFFFFF:  # INVALID_FILE_ATTRIBUTES
        error = ctypes.get_last_error()  # type: ignore[attr-defined]
        if error in (2, 3):  # ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND
            raise FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), original)
        return None
    try:
        return os.stat(raw.decode("mbcs")).st_size
    except (OSError, UnicodeDecodeError):
        return None


class Library:
    """One loaded Quorvane library, with its four exports typed once.

    ``Library()`` finds the library in the order this module describes;
    ``Library(path)`` loads the file at path. The readers return bytes copied
    out of the library's block; the block itself is always released with
    ``FreeLadderData`` before the method returns.
    """

    def __init__(self, path: str | os.PathLike[str] | None = None) -> None:
        self.path = find_library(path)
        if _IS_WINDOWS:
            _check_windows_machine(self.path)
            loader = ctypes.WinDLL  # type: ignore[attr-defined]
        else:
            loader = ctypes.CDLL
        try:
            self._dll = loader(str(self.path.resolve()))
        except OSError as e:
            raise LibraryNotFoundError(f"cannot load {self.path}: {e}", (str(self.path),)) from e
        reader_type = (ctypes.c_char_p, ctypes.POINTER(ctypes.c_int32))
        self._readers = {}
        for kind, name in _EXPORTS.items():
            function = getattr(self._dll, name)
            function.argtypes = reader_type
            function.restype = ctypes.c_void_p  # the default int would cut a 64-bit pointer
            self._readers[kind] = function
        self._free = self._dll.FreeLadderData
        self._free.argtypes = (ctypes.c_void_p,)
        self._free.restype = None

    def __repr__(self) -> str:
        return f"Library({str(self.path)!r})"

    def read_block(self, kind: str, path: PathArg) -> bytes:
        """The result block of one reader, copied into bytes.

        kind is ``"program"``, ``"comment"`` or ``"parameter"``. Raises
        :class:`FileNotFoundError` for a missing path (before the library is
        called, so that no empty file is created), :class:`UnreadableFileError`
        when the reader left the length untouched and :class:`InvalidFileError`
        when it stored 0.
        """
        reader = self._readers[kind]
        raw = encode_path(path)
        size = _raise_if_missing(raw, path)
        length = ctypes.c_int32(_UNTOUCHED)
        block = reader(raw, ctypes.byref(length))
        if not block:
            if length.value == _UNTOUCHED:
                reason = _UNTOUCHED_REASON[kind]
                if size is not None and size < _MINIMUM_SIZE[kind]:
                    reason = (
                        f"refused (length untouched): {size} bytes, shorter than the "
                        f"{_MINIMUM_SIZE[kind]} a {kind} file needs"
                    )
                raise UnreadableFileError(path, kind, reason)
            if length.value == 0 and kind == "program":
                raise InvalidFileError(path, kind, _ZERO_REASON)
            raise LayoutError(path, kind, f"{_EXPORTS[kind]} returned no block and stored length {length.value}")
        try:
            if length.value < 0:
                raise LayoutError(path, kind, f"{_EXPORTS[kind]} returned a block with length {length.value}")
            return ctypes.string_at(block, length.value)
        finally:
            self._free(block)


_default: Library | None = None
_default_lock = threading.Lock()


def load_library(path: str | os.PathLike[str] | None = None) -> Library:
    """The library the module-level readers use.

    With a path, loads that file and makes it the default from now on.
    Without one, returns the default, loading it on first use from the
    places this module lists.
    """
    global _default
    with _default_lock:
        if path is not None:
            _default = Library(path)
        elif _default is None:
            _default = Library()
        return _default
