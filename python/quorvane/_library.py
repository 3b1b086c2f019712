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

The inspection library (``libquorvane-inspect.so.1``, ``QuorvaneInspect.dll``;
refusals in words, kinds by content, the record view) is looked for when first
needed: ``inspect=`` given to :class:`Library`; ``QUORVANE_INSPECT_LIBRARY``;
the folder the reading library really lies in (links followed: an install puts
both in one folder); the package's copy; the build tree; on Linux the system's
loader by soname. Without it the readers work and a refusal says less.
"""

from __future__ import annotations

import ctypes
import errno
import functools
import os
import stat
import struct
import threading
from collections.abc import Callable
from pathlib import Path

from ._block import ResultBlock
from ._inspect import Inspector
from .errors import InvalidFileError, LayoutError, LibraryNotFoundError, PathArg, UnreadableFileError


ENVIRONMENT_VARIABLE = "QUORVANE_LIBRARY"
INSPECT_ENVIRONMENT_VARIABLE = "QUORVANE_INSPECT_LIBRARY"

_PACKAGE = Path(__file__).resolve().parent
_IS_WINDOWS = os.name == "nt"
_IS_64BIT = struct.calcsize("P") == 8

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


def _check_path(raw: bytes, original: PathArg) -> None:
    """What the operating system refuses, as Python's own errors, before the library is called.

    Nothing at the path (a dangling link too): :class:`FileNotFoundError`
    (the library's open would create an empty file there). A folder:
    :class:`IsADirectoryError`. A regular file the library's open would be
    refused (it opens for reading and writing, without creating anything here):
    :class:`PermissionError` or whatever :func:`os.open` raises.
    """
    if _IS_WINDOWS:
        _check_windows_path(raw, original)
        return
    try:
        st = os.stat(raw)
    except OSError as e:
        raise type(e)(e.errno, e.strerror, original) from None
    if stat.S_ISDIR(st.st_mode):
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), original)
    if stat.S_ISREG(st.st_mode):
        try:
            os.close(os.open(raw, os.O_RDWR | os.O_CLOEXEC))
        except OSError as e:
            raise type(e)(e.errno, e.strerror, original) from None


@functools.cache
def _get_file_attributes() -> Callable[[bytes], int]:
    """kernel32's GetFileAttributesA, typed once: the ANSI path test the library's open matches."""
    function = ctypes.WinDLL("kernel32", use_last_error=True).GetFileAttributesA  # type: ignore[attr-defined]
    function.argtypes = (ctypes.c_char_p,)
    function.restype = ctypes.c_uint32
    return function  # type: ignore[no-any-return]


def _check_windows_path(raw: bytes, original: PathArg) -> None:
    attributes = _get_file_attributes()(raw)
    if attributes == 0xFFFFFFFF:  # INVALID_FILE_ATTRIBUTES
        error = ctypes.get_last_error()  # type: ignore[attr-defined]
        if error in (2, 3):  # ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND
            raise FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), original)
        if error == 5:  # ERROR_ACCESS_DENIED
            raise PermissionError(errno.EACCES, os.strerror(errno.EACCES), original)
        return
    if attributes & 0x10:  # FILE_ATTRIBUTE_DIRECTORY
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), original)
    if attributes & 0x01:  # FILE_ATTRIBUTE_READONLY: the library opens for writing
        raise PermissionError(errno.EACCES, os.strerror(errno.EACCES), original)


def _read_bytes(raw: bytes, original: PathArg) -> bytes:
    try:
        with open(raw.decode("mbcs") if _IS_WINDOWS else raw, "rb") as f:
            return f.read()
    except OSError as e:
        raise type(e)(e.errno, e.strerror, original) from None


# When the inspection library is not at hand: what the export's outcome alone says.
_FALLBACK_REASON = {
    True: "refused (length 0): not a valid program file",
    False: "refused (length untouched): the file is too short, does not fit its kind, or memory ran out",
}


def _inspect_file_name() -> str:
    return "QuorvaneInspect.dll" if _IS_WINDOWS else "libquorvane-inspect.so.1"


def find_inspect_library(beside: Path | None = None,
                         path: str | os.PathLike[str] | None = None) -> tuple[Path | str | None, tuple[str, ...]]:
    """The inspection library to load, and the places looked at.

    In order: path; ``QUORVANE_INSPECT_LIBRARY``; the folder of the reading
    library (beside), which is where an install puts both; the copy in the
    package; the checkout's build tree; on Linux, the system's loader by its
    soname ``libquorvane-inspect.so.1`` (returned as that name).
    """
    if path is not None:
        return (Path(path) if Path(path).is_file() else None), (str(path),)
    named = os.environ.get(INSPECT_ENVIRONMENT_VARIABLE)
    if named:
        return (Path(named) if Path(named).is_file() else None), (f"{INSPECT_ENVIRONMENT_VARIABLE}={named}",)
    name = _inspect_file_name()
    tried: list[str] = []
    build = _build_tree_copy()
    for folder in (beside, _bundled_copy().parent, build.parent if build else None):
        if folder is None:
            continue
        candidate = folder / name
        if candidate.is_file():
            return candidate, tuple(tried)
        tried.append(str(candidate))
    if not _IS_WINDOWS:
        return name, tuple(tried)
    return None, tuple(tried)


class Library:
    """One loaded Quorvane library, with its four exports typed once, and the inspection library beside it.

    ``Library()`` finds the reading library in the order this module describes;
    ``Library(path)`` loads the file at path. ``inspect`` names the
    inspection library (else :func:`find_inspect_library` finds it, when it is
    first needed: for a refusal's words, a kind told by content, the record
    view). The readers return the library's own result block, owned by a
    :class:`ResultBlock` that frees it with ``FreeLadderData``.
    """

    def __init__(self, path: str | os.PathLike[str] | None = None,
                 inspect: str | os.PathLike[str] | None = None) -> None:
        self.path = find_library(path)
        self._inspect_path = inspect
        self._inspector: Inspector | None = None
        self._inspect_error: LibraryNotFoundError | None = None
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

    @property
    def inspector(self) -> Inspector:
        """The inspection library, loaded on first use; :class:`LibraryNotFoundError` when there is none."""
        with _default_lock:
            if self._inspector is None and self._inspect_error is None:
                found, tried = find_inspect_library(self.path.resolve().parent, self._inspect_path)
                try:
                    if found is None:
                        raise LibraryNotFoundError(
                            f"no {_inspect_file_name()} found (the inspection library, built as quorvane_inspect); "
                            f"set {INSPECT_ENVIRONMENT_VARIABLE} or pass inspect=. Tried: " + ", ".join(tried), tried)
                    self._inspector = Inspector(Path(found) if isinstance(found, Path) else Path(found))
                except LibraryNotFoundError as e:
                    self._inspect_error = e
            if self._inspector is None:
                assert self._inspect_error is not None
                raise self._inspect_error
            return self._inspector

    def read_block(self, kind: str, path: PathArg) -> ResultBlock:
        """The result block of one reader, owned by the returned :class:`ResultBlock` (no copy).

        kind is ``"program"``, ``"comment"`` or ``"parameter"``. Raises the
        operating system's error for a path it refuses (before the library is
        called: :func:`_check_path`), :class:`UnreadableFileError` when the
        reader left the length untouched and :class:`InvalidFileError` when it
        stored 0, both with the core's words.
        """
        reader = self._readers[kind]
        raw = encode_path(path)
        _check_path(raw, path)
        length = ctypes.c_int32(_UNTOUCHED)
        block = reader(raw, ctypes.byref(length))
        if not block:
            if length.value not in (_UNTOUCHED, 0):
                raise LayoutError(path, kind, f"{_EXPORTS[kind]} returned no block and stored length {length.value}")
            raise self._refused(kind, path, raw, stored_zero=length.value == 0)
        try:
            if length.value < 0:
                raise LayoutError(path, kind, f"{_EXPORTS[kind]} returned a block with length {length.value}")
            return ResultBlock(block, length.value, self._free)
        except BaseException:
            self._free(block)
            raise

    def _refused(self, kind: str, path: PathArg, raw: bytes, stored_zero: bool) -> Exception:
        """The exception for a refusal, with the core's words when the inspection library is at hand."""
        error = InvalidFileError if stored_zero else UnreadableFileError
        try:
            inspector = self.inspector
        except LibraryNotFoundError as e:
            return error(path, kind, f"{_FALLBACK_REASON[stored_zero]} (no words: {e})")
        data = _read_bytes(raw, path)
        refusal = inspector.explain(data, kind)
        if refusal is None:
            # The bytes read now are taken: the file changed, or memory ran out in the reader.
            return error(path, kind, f"refused as a {kind} file, but its bytes read now are read: the file changed "
                                     "while it was read, or memory ran out")
        told, _ = inspector.tell_kind(data, os.path.basename(os.fsdecode(raw)))
        reads_as = told if told != kind else None
        reason = f"refused as a {kind} file: {refusal.words}"
        if reads_as:
            reason += f"; its content reads as a {reads_as} file (quorvane.open reads a file of any kind)"
        return error(path, kind, reason, refusal, reads_as)

    def read_bytes(self, path: PathArg) -> bytes:
        """A file's bytes, read by Python after the path checks the readers make."""
        raw = encode_path(path)
        _check_path(raw, path)
        return _read_bytes(raw, path)


_default: Library | None = None
_default_lock = threading.RLock()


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
