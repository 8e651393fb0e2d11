"""The translator classes: LP and MPS text from files or strings and back, QUBO matrices and
`PyQubo`, binary-quadratic-model arrays. Models are compared through their objective terms by
name; random models are checked against NumPy's and dimod's evaluation of the matrices and arrays."""
import fcntl
import inspect
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import textwrap
import threading

import numpy as np
import pytest

from tessaro._ts import (PyBqmTranslator, PyCompressionError, PyEnvironment, PyLpTranslator, PyModel,
                         PyModelNotQuadraticError, PyModelNotUnconstrainedError, PyModelSenseNotMinimizeError,
                         PyModelVtypeError, PyMpsTranslator, PyQubo, PyQuboTranslator, PySense,
                         PyTranslationError, PyVariableExistsError, PyVariableNamesError, PyVtype)

LP_TEXT = """Minimize
 obj: x + 2 y + 3 x * y
Subject To
 c: x + y <= 1
Binaries
 x y
End
"""

MPS_TEXT = """NAME          m
ROWS
 N  OBJ
 L  c
COLUMNS
    x  OBJ  1.0  c  1.0
    y  OBJ  2.0  c  1.0
RHS
    RHS1  c  1.0
BOUNDS
 BV BND1 x
 BV BND1 y
QUADOBJ
    x  y  3.0
ENDATA
"""

# Both readers make the same model of their text: 1 * x + 2 * y + 3 * x * y, c: x + y <= 1.
FORMATS = [pytest.param(PyLpTranslator, LP_TEXT, "PyLpTranslatorToTsInput", id="lp"),
           pytest.param(PyMpsTranslator, MPS_TEXT, "PyMpsTranslatorToTsInput", id="mps")]


def terms(model):
    """The objective as (offset, linear terms by name, quadratic terms by sorted name pair)."""
    e = model.objective
    linear = {v.name: b for v, b in e.linear_items()}
    quadratic = {tuple(sorted((u.name, v.name))): b for u, v, b in e.quadratic_items()}
    return e.get_offset(), linear, quadratic


def vtypes(model):
    return [(v.name, v.vtype) for v in model.environment.variables()]


def assert_read(model):
    assert terms(model) == (0.0, {"x": 1.0, "y": 2.0}, {("x", "y"): 3.0})
    assert vtypes(model) == [("x", PyVtype.Binary), ("y", PyVtype.Binary)]
    assert [(k, str(c)) for k, c in model.constraints.items()] == [("c", str(model.constraints["c"]))] and len(model.constraints) == 1


def u64(*values):
    return np.array(values, dtype=np.uint64)


def f64(*values):
    return np.array(values, dtype=np.float64)


# ---- LP and MPS -----------------------------------------------------------------------------------

@pytest.mark.parametrize("cls, text, union", FORMATS)
def test_file_or_text(tmp_path, cls, text, union):
    path = tmp_path / "model.txt"
    path.write_text(text)
    assert_read(cls.to_ts(str(path)))  # a str naming a file
    assert_read(cls.to_ts(path))  # a path object
    assert_read(cls.to_ts(text))  # a str naming nothing is the text
    # A str that the file system refuses (it holds NUL) is the text too.
    comment = "\\ a \0 comment\n" if cls is PyLpTranslator else "* a \0 comment\n"
    assert_read(cls.to_ts(comment + text))


@pytest.mark.parametrize("cls, text, union", FORMATS)
@pytest.mark.parametrize("make_arg, message", [
    (lambda d: pathlib.Path(d / "missing"), "compression failed: No such file or directory (os error 2)"),
    (lambda d: str(d), "compression failed: Is a directory (os error 21)"),
    (lambda d: d, "compression failed: Is a directory (os error 21)"),
    (lambda d: pathlib.Path(str(d / "a") + "\0b"), "compression failed: file name contained an unexpected NUL byte"),
    (lambda d: d / "latin1", "compression failed: stream did not contain valid UTF-8"),
    (lambda d: str(d / "latin1"), "compression failed: stream did not contain valid UTF-8"),
    (lambda d: d / "surrogate", "compression failed: stream did not contain valid UTF-8"),
])
def test_file_reading_failures(tmp_path, cls, text, union, make_arg, message):
    (tmp_path / "latin1").write_bytes(text.encode().replace(b"x", b"\xe9"))
    (tmp_path / "surrogate").write_bytes(b"\\ \xed\xa0\x80\n" + text.encode())  # U+D800 in UTF-8 form
    with pytest.raises(PyCompressionError) as error:
        cls.to_ts(make_arg(tmp_path))
    assert str(error.value) == message


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads every file")
@pytest.mark.parametrize("cls, text, union", FORMATS)
def test_unreadable_file(tmp_path, cls, text, union):
    path = tmp_path / "locked"
    path.write_text(text)
    path.chmod(0)
    with pytest.raises(PyCompressionError) as error:
        cls.to_ts(path)
    assert str(error.value) == "compression failed: Permission denied (os error 13)"


@pytest.mark.parametrize("cls, text, union", FORMATS)
def test_writing(tmp_path, cls, text, union):
    model = cls.to_ts(text)
    written = cls.from_ts(model)
    assert isinstance(written, str) and cls.from_ts(model, None) == written
    assert cls.from_ts(model=model, filepath=None) == written
    assert_read(cls.to_ts(written))
    for target in (tmp_path / "out", str(tmp_path / "out")):
        target_path = pathlib.Path(target)
        target_path.write_text("old content that is longer than the model's text" * 100)
        assert cls.from_ts(model, target) is None
        assert target_path.read_text() == written  # replaced, not appended to
    with pytest.raises(PyTranslationError) as error:
        cls.from_ts(model, tmp_path / "missing" / "out")
    assert str(error.value) == "translation error: No such file or directory (os error 2)"
    assert_read(model)  # unchanged


@pytest.mark.parametrize("cls, text, union", FORMATS)
def test_writing_keeps_links_and_permission_bits(tmp_path, cls, text, union):
    # A file of one link is replaced by a new one with its permission bits; a symbolic link stays a
    # link to the file it names, and every name of a file of several links shows the new text.
    model = cls.to_ts(text)
    written = cls.from_ts(model)
    old = "old content that is longer than the model's text" * 100
    single, shared, other_name, linked = (tmp_path / n for n in ("single", "shared", "other_name", "linked"))
    for path in (single, shared, linked):
        path.write_text(old)
    single.chmod(0o751)
    os.link(shared, other_name)
    (tmp_path / "dir").mkdir()
    (tmp_path / "dir" / "link").symlink_to("../linked")
    for target in (single, shared, tmp_path / "dir" / "link", tmp_path / "new"):
        assert cls.from_ts(model, target) is None
    assert single.stat().st_mode & 0o7777 == 0o751
    assert shared.stat().st_ino == other_name.stat().st_ino and other_name.read_text() == written
    assert os.readlink(tmp_path / "dir" / "link") == "../linked" and linked.read_text() == written
    umask = os.umask(0)
    os.umask(umask)
    assert (tmp_path / "new").stat().st_mode & 0o7777 == 0o666 & ~umask
    assert all(path.read_text() == written for path in (single, shared, tmp_path / "new"))
    assert sorted(os.listdir(tmp_path)) == ["dir", "linked", "new", "other_name", "shared", "single"]
    assert os.listdir(tmp_path / "dir") == ["link"]


@pytest.mark.parametrize("cls, text, union", FORMATS)
@pytest.mark.parametrize("given", ["top/file", "./top//file", "chain", "top/down/../file", "down/../file",
                                   "top/inner/../../top/file", "/proc/self/cwd/chain", "/proc/thread-self/cwd/top/file",
                                   "/proc/self/root{tmp_path}/top/file",
                                   pytest.param("top/" + "\u00e9" * 127 + "x", id="255 bytes")])
def test_a_path_through_links_replaces_the_file_the_system_opens(tmp_path, monkeypatch, cls, text, union, given):
    # A link to a folder followed by ".." goes up from the folder it names, as the system goes.
    (tmp_path / "top" / "inner").mkdir(parents=True)
    given = given.format(tmp_path=tmp_path)
    if given.startswith("top/\u00e9"):  # a name of 255 bytes, the most a folder takes
        (tmp_path / "top" / "file").symlink_to(given[4:])
        (tmp_path / given).write_text("old")
    else:
        (tmp_path / "top" / "file").write_text("old")
    (tmp_path / "top" / "down").symlink_to("inner")
    (tmp_path / "down").symlink_to("top/inner")
    (tmp_path / "link").symlink_to("top/file")
    (tmp_path / "chain").symlink_to("link")
    monkeypatch.chdir(tmp_path)
    def tree():
        return sorted((name, os.path.islink(name) and os.readlink(name))
                      for folder, folders, files in os.walk(".") for name in (os.path.join(folder, n) for n in folders + files))

    before = tree()
    inode = (tmp_path / "top" / "file").stat().st_ino
    model = cls.to_ts(text)
    assert cls.from_ts(model, given) is None
    assert (tmp_path / "top" / "file").read_text() == cls.from_ts(model)
    assert (tmp_path / "top" / "file").stat().st_ino != inode  # replaced, not written in place
    assert tree() == before


# ---- targets written in place ---------------------------------------------------------------------

def run_writer(code, setup="", prefix=(), **popen):
    """Runs `code` in a new interpreter that imports what this one imports, after `setup`, with
    `model` (read from LP_TEXT, as by every test here) and `write(cls, path)` defined; `prefix` is a command that runs it."""
    program = textwrap.dedent(f"""
        import os, sys
        from tessaro._ts import PyLpTranslator, PyMpsTranslator
        model = PyLpTranslator.to_ts({LP_TEXT!r})
        def write(cls, path):
            cls.from_ts(model, path)
    """) + textwrap.dedent(setup) + textwrap.dedent(code)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run([*prefix, sys.executable, "-P", "-c", program], env=env, timeout=300, **popen)
    assert done.returncode == 0, done.stderr
    return done


def needs_root_tool(*command):
    """Skips the test unless the process is root and `command` runs."""
    if os.geteuid() != 0 or shutil.which(command[0]) is None:
        pytest.skip(f"needs root and {command[0]}")
    if subprocess.run([*command, "true"], capture_output=True).returncode != 0:
        pytest.skip(f"{' '.join(command)} is not allowed here")


@pytest.mark.parametrize("cls, text, union", FORMATS)
@pytest.mark.parametrize("fd, target", [(1, "/dev/stdout"), (2, "/dev/stderr"), (1, "/dev/fd/1"), (1, "/proc/self/fd/1"),
                                        (1, "link")])
@pytest.mark.parametrize("mode", ["w", "a"], ids=["truncated", "appended"])
def test_a_file_behind_a_descriptor_link_is_written_as_open_writes_it(tmp_path, cls, text, union, fd, target, mode):
    # `prog > out` or `prog >> out` with the target /dev/stdout: the text goes into the file the
    # descriptor has open, as Python's own open(target, "w") puts it there, and what the program
    # prints after it goes to that same file, which keeps its name.
    (tmp_path / "link").symlink_to("/dev/stdout")
    results = []
    for how in ("write(cls, target)", "open(target, 'w').write(cls.from_ts(model))"):
        out = tmp_path / "out.txt"
        out.write_text("")
        inode = out.stat().st_ino
        with open(out, mode) as stream:
            run_writer(f"""
                cls, target = {cls.__name__}, {target!r}
                os.write({fd}, b"printed before\\n")
                {how}
                os.write({fd}, b"printed after\\n")
            """, cwd=tmp_path, **{("stdout" if fd == 1 else "stderr"): stream})
        assert out.stat().st_ino == inode
        results.append(out.read_bytes())
    assert results[0] == results[1]
    if mode == "a":
        assert results[0] == (cls.from_ts(PyLpTranslator.to_ts(LP_TEXT)) + "printed after\n").encode()
    assert sorted(os.listdir(tmp_path)) == ["link", "out.txt"]


@pytest.mark.parametrize("cls, text, union", FORMATS)
def test_a_bind_mounted_file_is_written_in_place(tmp_path, cls, text, union):
    # How a container's runtime hands over a single file: no new file can be renamed over it.
    needs_root_tool("unshare", "--mount", "--propagation", "private")
    (tmp_path / "outside").mkdir()
    (tmp_path / "inside").mkdir()
    source, mounted = tmp_path / "outside" / "model", tmp_path / "inside" / "model"
    source.write_text("old content that is longer than the model's text" * 100)
    mounted.write_text("")
    inode = source.stat().st_ino
    done = run_writer(f"""
        import subprocess
        subprocess.run(["mount", "--bind", {str(source)!r}, {str(mounted)!r}], check=True)
        write({cls.__name__}, {str(mounted)!r})
        print(open({str(mounted)!r}).read() == {cls.__name__}.from_ts(model), *os.listdir({str(tmp_path / "inside")!r}))
    """, prefix=("unshare", "--mount", "--propagation", "private"), capture_output=True, text=True)
    assert done.stdout == "True model\n"
    assert source.read_text() == cls.from_ts(PyLpTranslator.to_ts(LP_TEXT)) and source.stat().st_ino == inode
    assert os.listdir(tmp_path / "outside") == ["model"]


@pytest.mark.parametrize("cls, text, union", FORMATS)
def test_a_file_of_another_mount_namespace_is_replaced_through_its_root_link(tmp_path, cls, text, union):
    # /proc/<pid>/root leads into the other process's own files: the file replaced is the one the
    # system reaches there, not the one its path names in this process's namespace.
    needs_root_tool("unshare", "--mount", "--propagation", "private")
    (tmp_path / "ns").mkdir()
    holder = subprocess.Popen(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                               f"mount -t tmpfs none {tmp_path / 'ns'} && echo old > {tmp_path / 'ns' / 'model'} "
                               "&& echo ready && exec sleep 60"], stdout=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline() == "ready\n"
        there = pathlib.Path(f"/proc/{holder.pid}/root{tmp_path}/ns/model")
        inode = there.stat().st_ino
        model = cls.to_ts(text)
        assert cls.from_ts(model, there) is None
        assert there.read_text() == cls.from_ts(model) and there.stat().st_ino != inode
        assert os.listdir(there.parent) == ["model"] and os.listdir(tmp_path / "ns") == []
    finally:
        holder.kill()
        holder.wait()


@pytest.mark.parametrize("cls, text, union", FORMATS)
@pytest.mark.parametrize("owner", [(1234, 1234), (0, 1234), (1234, 0)], ids=["other-owner", "other-group", "other-user"])
def test_a_file_whose_owner_the_writer_cannot_restore_is_written_in_place(tmp_path, cls, text, union, owner):
    # A process that may write another's file (here root without the right to give files away) but
    # could not give a new file the old one's owner and group keeps the old file, and so its owner.
    needs_root_tool("setpriv", "--bounding-set", "-chown", "--inh-caps", "-chown")
    written = cls.from_ts(PyLpTranslator.to_ts(LP_TEXT))
    for name in ("kept", "replaced"):
        (tmp_path / name).write_text("old content that is longer than the model's text" * 100)
        os.chown(tmp_path / name, *owner)
        (tmp_path / name).chmod(0o666)
    inodes = {name: (tmp_path / name).stat().st_ino for name in ("kept", "replaced")}
    run_writer(f"write({cls.__name__}, {str(tmp_path / 'kept')!r})", prefix=("setpriv", "--bounding-set", "-chown",
                                                                           "--inh-caps", "-chown"))
    cls.from_ts(PyLpTranslator.to_ts(LP_TEXT), tmp_path / "replaced")  # a process that may give it away replaces it
    for name, same_inode in (("kept", True), ("replaced", False)):
        status = (tmp_path / name).stat()
        assert ((status.st_uid, status.st_gid), status.st_mode & 0o7777) == (owner, 0o666)
        assert (status.st_ino == inodes[name]) == same_inode and (tmp_path / name).read_text() == written
    assert sorted(os.listdir(tmp_path)) == ["kept", "replaced"]


def posix_acl(*entries):
    """The extended attribute of a POSIX access control list of (tag, permissions, id) entries."""
    return struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *entry) for entry in entries)


@pytest.mark.parametrize("cls, text, union", FORMATS)
def test_a_replaced_file_keeps_its_extended_attributes_and_no_other(tmp_path, cls, text, union):
    # The folder hands every new file an access list of its own, which a replaced file must not take.
    user_obj, user, group_obj, mask, other = 1, 2, 4, 0x10, 0x20
    listing = posix_acl((user_obj, 7, 0xFFFFFFFF), (user, 6, 1234), (group_obj, 4, 0xFFFFFFFF), (mask, 6, 0xFFFFFFFF),
                        (other, 4, 0xFFFFFFFF))
    folder = tmp_path / "folder"
    folder.mkdir()
    plain, listed = folder / "plain", folder / "listed"
    try:
        for path in (plain, listed):
            path.write_text("old content that is longer than the model's text" * 100)
            os.setxattr(path, "user.origin", path.name.encode() + b"\0\xff")
        os.setxattr(listed, "system.posix_acl_access", listing)
        os.setxattr(folder, "system.posix_acl_default", listing)
    except OSError as error:
        pytest.skip(f"the file system keeps no such attributes: {error}")
    before = {path: {name: os.getxattr(path, name) for name in os.listxattr(path)} for path in (plain, listed)}
    modes = {path: path.stat().st_mode for path in (plain, listed)}
    inodes = {path: path.stat().st_ino for path in (plain, listed)}
    model = PyLpTranslator.to_ts(LP_TEXT)
    for path in (plain, listed):
        cls.from_ts(model, path)
        assert path.stat().st_ino != inodes[path] and path.read_text() == cls.from_ts(model)
        assert {name: os.getxattr(path, name) for name in os.listxattr(path)} == before[path]
        assert path.stat().st_mode == modes[path]
    assert sorted(os.listdir(folder)) == ["listed", "plain"]


# ---- what the kernel guards, and what a replaced file keeps ---------------------------------------

DENIED = 1234  # a user that the old file's access list keeps out, in the group `GROUP`
GROUP = 2000


@pytest.fixture
def open_folder():
    """A folder in the system's temporary folder that every user may enter (pytest's own folders
    are their owner's only)."""
    folder = pathlib.Path(tempfile.mkdtemp())
    folder.chmod(0o755)
    yield folder
    shutil.rmtree(folder)


STRACE = ("strace", "-f", "-qq")


@pytest.mark.parametrize("listed", ["old file", "folder"], ids=["old-file-acl", "folder-default-acl"])
def test_a_replace_never_lets_in_a_user_the_old_file_keeps_out(open_folder, listed):
    # The new file grants no more than the old file's final permission bits and access list at any
    # moment. The calls that set them are slowed down (30 ms each) while a process of the denied
    # user keeps trying to open every new file in the folder. On the old file: its access list
    # denies that user, whose group the permission bits let read. In the folder: its default access
    # list lets the user read every file made there, which a replaced file must not take.
    needs_root_tool(*STRACE, "-o", "/dev/null")
    denied = ("setpriv", "--reuid", str(DENIED), "--regid", str(DENIED), "--groups", str(GROUP))
    needs_root_tool(*denied)
    denied += (shutil.which("python3", path="/usr/local/bin:/usr/bin") or "python3",)  # one the user may run
    if subprocess.run([*denied, "-c", "pass"], capture_output=True).returncode != 0:
        pytest.skip("no Python that another user may run")
    user_obj, user, group_obj, mask, other = 1, 2, 4, 0x10, 0x20
    path = open_folder / "model"
    path.write_text("old content that is longer than the model's text" * 100)
    (open_folder / "open-to-all").write_text("")
    try:
        if listed == "old file":
            os.chown(path, 0, GROUP)
            os.setxattr(path, "system.posix_acl_access",
                        posix_acl((user_obj, 6, 0xFFFFFFFF), (user, 0, DENIED), (group_obj, 4, 0xFFFFFFFF),
                                  (mask, 4, 0xFFFFFFFF), (other, 0, 0xFFFFFFFF)))
        else:
            os.setxattr(open_folder, "system.posix_acl_default",
                        posix_acl((user_obj, 6, 0xFFFFFFFF), (user, 6, DENIED), (group_obj, 4, 0xFFFFFFFF),
                                  (mask, 6, 0xFFFFFFFF), (other, 0, 0xFFFFFFFF)))
    except OSError as error:
        pytest.skip(f"the file system keeps no access lists: {error}")
    path.chmod(0o640)
    status = path.stat()
    old = path.open()  # its inode is then not reused by a later new file
    attributes = {name: os.getxattr(path, name) for name in os.listxattr(path)}
    probe = subprocess.Popen(
        [*denied, "-c", textwrap.dedent("""
            import os, sys
            folder = sys.argv[1]
            os.close(os.open(os.path.join(folder, "open-to-all"), os.O_RDONLY))  # the probe can open files
            try:
                os.close(os.open(os.path.join(folder, "model"), os.O_RDONLY))
                print("the old file let the user in", flush=True)
            except PermissionError:
                print("ready", flush=True)
            opened = 0
            while not os.path.exists(os.path.join(folder, "stop")):
                for name in os.listdir(folder):
                    if name.startswith("."):
                        try:
                            os.close(os.open(os.path.join(folder, name), os.O_RDONLY))
                            opened += 1
                        except OSError:
                            pass
            print(opened)
         """), str(open_folder)], stdout=subprocess.PIPE, text=True)
    try:
        assert probe.stdout.readline() == "ready\n"
        slowed = "fchown,fchmod,fsetxattr,fremovexattr"
        run_writer(f"""
            for _ in range(8):
                write(PyLpTranslator, {str(path)!r})
        """, prefix=(*STRACE, "-o", "/dev/null", "-e", f"trace={slowed}", "-e", f"inject={slowed}:delay_exit=30000"))
    finally:
        (open_folder / "stop").write_text("")
        opened = probe.communicate(timeout=300)[0]
        old.close()
    assert opened == "0\n"
    after = path.stat()
    assert after.st_ino != status.st_ino and path.read_text() == PyLpTranslator.from_ts(PyLpTranslator.to_ts(LP_TEXT))
    assert (after.st_uid, after.st_gid, after.st_mode) == (status.st_uid, status.st_gid, status.st_mode)
    assert {name: os.getxattr(path, name) for name in os.listxattr(path)} == attributes
    assert sorted(os.listdir(open_folder)) == ["model", "open-to-all", "stop"]


@pytest.mark.parametrize("kind", ["file", "fifo"])
def test_an_existing_target_is_opened_with_the_flags_the_kernel_checks(tmp_path, kind):
    # The system guards the files in folders with the sticky bit (fs.protected_regular and
    # fs.protected_fifos) on opens that may create a file only, as `open(path, "w")` opens.
    needs_root_tool(*STRACE, "-o", "/dev/null")
    path, log = tmp_path / "model", tmp_path / "calls"
    written = PyLpTranslator.from_ts(PyLpTranslator.to_ts(LP_TEXT))
    received = []
    if kind == "fifo":
        os.mkfifo(path)
        reader = threading.Thread(target=lambda: received.append(path.read_text()), daemon=True)
        reader.start()
    else:
        path.write_text("old")
    run_writer(f"write(PyLpTranslator, {str(path)!r})", prefix=(*STRACE, "-o", str(log), "-e", "trace=open,openat"))
    if kind == "fifo":
        reader.join(timeout=300)
    else:
        received.append(path.read_text())
    assert received == [written]
    opened = [line for line in log.read_text().splitlines() if f'"{path}"' in line and "EEXIST" not in line]
    assert len(opened) == 1 and "O_WRONLY|O_CREAT|O_CLOEXEC" in opened[0] and "O_TRUNC" not in opened[0], opened


@pytest.mark.parametrize("kind, setting", [("file", "protected_regular"), ("fifo", "protected_fifos")])
def test_a_file_another_user_planted_in_a_sticky_folder_is_refused_as_open_refuses_it(open_folder, kind, setting):
    if os.geteuid() != 0:
        pytest.skip("needs root to plant another user's file")
    if int(pathlib.Path(f"/proc/sys/fs/{setting}").read_text()) == 0:
        pytest.skip(f"fs.{setting} is off here, a setting of the whole system that a test leaves alone")
    open_folder.chmod(0o1777)
    planted = open_folder / "model"
    if kind == "fifo":
        os.mkfifo(planted)
    else:
        planted.write_text("planted")
    os.chown(planted, DENIED, DENIED)
    with pytest.raises(OSError) as by_open:
        open(planted, "w")
    error = by_open.value
    with pytest.raises(PyTranslationError, match=rf"^translation error: {re.escape(error.strerror)} "
                                                 rf"\(os error {error.errno}\)$"):
        PyLpTranslator.from_ts(PyLpTranslator.to_ts(LP_TEXT), planted)
    assert planted.stat().st_uid == DENIED and os.listdir(open_folder) == ["model"]
    if kind == "file":
        assert planted.read_text() == "planted"


FS_IOC_GETFLAGS, FS_IOC_SETFLAGS = 0x80086601, 0x40086602
SECRM, UNRM, COMPR, SYNC, IMMUTABLE, APPEND, NODUMP, NOATIME = (1 << bit for bit in range(8))
NOCOW = 0x800000
KEPT_FLAGS = SECRM | UNRM | COMPR | SYNC | NODUMP | NOATIME | NOCOW


def inode_flags(path, flags=None):
    """The inode flags (chattr's) of `path`, after setting them to `flags` when given."""
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    try:
        if flags is not None:
            fcntl.ioctl(fd, FS_IOC_SETFLAGS, struct.pack("i", flags))
        return struct.unpack("i", fcntl.ioctl(fd, FS_IOC_GETFLAGS, bytes(4)))[0]
    finally:
        os.close(fd)


@pytest.mark.parametrize("flag", [APPEND, IMMUTABLE], ids=["append-only", "immutable"])
def test_a_folder_that_keeps_its_entries_is_written_in_place(tmp_path, flag):
    # In an append-only folder a new file could be made, but neither renamed over the target nor
    # removed: each write would leave a copy of the text behind.
    if os.geteuid() != 0:
        pytest.skip("needs root to make a folder append-only or immutable")
    folder = tmp_path / "log"
    folder.mkdir()
    path = folder / "model"
    path.write_text("old content that is longer than the model's text" * 100)
    inode = path.stat().st_ino
    model = PyLpTranslator.to_ts(LP_TEXT)
    try:
        flags = inode_flags(folder)
        inode_flags(folder, flags | flag)
    except OSError as error:
        pytest.skip(f"the file system takes no such flag: {error}")
    try:
        for _ in range(3):
            PyLpTranslator.from_ts(model, path)
        listing = os.listdir(folder)
    finally:
        inode_flags(folder, flags)
    assert listing == ["model"]
    assert path.read_text() == PyLpTranslator.from_ts(model) and path.stat().st_ino == inode


@pytest.mark.parametrize("on_file, on_folder", [(NODUMP | NOATIME, 0), (SYNC | SECRM | UNRM | COMPR, NOATIME),
                                                (0, NODUMP)],
                         ids=["nodump-noatime", "sync-secrm-unrm-compr", "none-in-a-nodump-folder"])
def test_a_replaced_file_keeps_the_inode_flags_a_user_sets(tmp_path, on_file, on_folder):
    # A folder hands some of its flags to every file made in it: a replaced file keeps those of the
    # old file, no others.
    folder = tmp_path / "folder"
    folder.mkdir()
    path = folder / "model"
    path.write_text("old content that is longer than the model's text" * 100)
    try:
        inode_flags(path, inode_flags(path) | on_file)
        inode_flags(folder, inode_flags(folder) | on_folder)
    except OSError as error:
        pytest.skip(f"the file system takes no such flags: {error}")
    flags, inode = inode_flags(path), path.stat().st_ino
    assert flags & KEPT_FLAGS == on_file
    model = PyLpTranslator.to_ts(LP_TEXT)
    PyLpTranslator.from_ts(model, path)
    assert path.stat().st_ino != inode and path.read_text() == PyLpTranslator.from_ts(model)
    assert inode_flags(path) & KEPT_FLAGS == on_file
    assert os.listdir(folder) == ["model"]


@pytest.mark.parametrize("cls, text, union", FORMATS)
def test_models_read_are_new(cls, text, union):
    first, second = cls.to_ts(text), cls.to_ts(text)
    assert first.environment.id != second.environment.id
    assert len(first._metadata) == len(second._metadata) == 0
    assert type(first) is PyModel


@pytest.mark.parametrize("cls, text, union", FORMATS)
def test_argument_refusals(cls, text, union):
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError) as error:
        cls.to_ts(5)
    assert str(error.value) == (
        f"argument 'file': failed to extract enum {union} ('Str | Buf')\n"
        f"- variant Str (Str): TypeError: failed to extract field {union}::Str.0, caused by TypeError: "
        "'int' object cannot be cast as 'str'\n"
        f"- variant Buf (Buf): TypeError: failed to extract field {union}::Buf.0, caused by TypeError: "
        "expected str, bytes or os.PathLike object, not int")
    with pytest.raises(TypeError, match=r"Buf\.0, caused by TypeError: 'bytes' object cannot be cast as 'str'$"):
        cls.to_ts(b"model.lp")
    # A lone surrogate is no UTF-8 text, and the file-system encoding refuses it as a path.
    with pytest.raises(TypeError, match=r"(?s)Str\.0, caused by UnicodeEncodeError: .*Buf\.0, caused by "
                                        r"UnicodeEncodeError: 'utf-8' codec can't encode character '\\ud800'"):
        cls.to_ts("\ud800")
    model = cls.to_ts(text)
    with pytest.raises(TypeError, match=r"^argument 'model': Expected \(Py\)Model$"):
        cls.from_ts(5)
    with pytest.raises(TypeError, match=r"^argument 'filepath': expected str, bytes or os.PathLike object, not int$"):
        cls.from_ts(model, 5)
    with pytest.raises(TypeError, match=r"^argument 'filepath': 'bytes' object cannot be cast as 'str'$"):
        cls.from_ts(model, b"out.lp")


@pytest.mark.parametrize("cls, text, union", FORMATS)
def test_a_str_of_the_longest_name_the_system_takes_names_its_file(tmp_path, monkeypatch, cls, text, union):
    # One byte short of the system's path limit, relative to the working folder, in folders of 255
    # bytes a name.
    monkeypatch.chdir(tmp_path)
    length = os.pathconf(".", "PC_PATH_MAX") - 1
    folders = "/".join(["d" * 254] * (length // 255))
    os.makedirs(folders)
    name = folders + "/" + "f" * (length - len(folders) - 1)
    assert len(name) == length
    with open(name, "w") as f:
        f.write(text)
    assert_read(cls.to_ts(name))


@pytest.mark.parametrize("cls, text, union", FORMATS)
def test_paths_as_the_file_system_encodes_them(tmp_path, cls, text, union):
    # An escaped byte (os.fsencode's surrogateescape) names the file of that byte: a str holding one
    # names that file when it exists, asked with the file-system encoding.
    name = str(tmp_path / "\udce9")
    assert cls.from_ts(cls.to_ts(text), name) is None
    assert os.path.exists(os.fsencode(tmp_path) + b"/\xe9")
    assert_read(cls.to_ts(name))
    with pytest.raises(UnicodeEncodeError):
        cls.from_ts(cls.to_ts(text), str(tmp_path / "\ud800"))


@pytest.mark.parametrize("cls, text, union", FORMATS)
@pytest.mark.parametrize("given, shown", [
    ("\ud800", "'\\ud800' in position 0"),
    ("/no/such/dir/\udc80.lp", "'\\udc80' in position 13"),  # no entry: text, and no UTF-8 text
    (LP_TEXT + "\\ \udcff" * 2000, f"'\\udcff' in position {len(LP_TEXT) + 2}"),  # too long for a name
], ids=["d800", "missing", "long"])
def test_a_str_that_names_nothing_is_text(tmp_path, cls, text, union, given, shown):
    # Every str is the `Str` alternative, never a path: one that is no UTF-8 text and names no
    # entry is refused as a text, by both alternatives alike.
    with pytest.raises(TypeError) as error:
        cls.to_ts(given)
    reason = f"UnicodeEncodeError: 'utf-8' codec can't encode character {shown}: surrogates not allowed"
    assert str(error.value) == (
        f"argument 'file': failed to extract enum {union} ('Str | Buf')\n"
        f"- variant Str (Str): TypeError: failed to extract field {union}::Str.0, caused by {reason}\n"
        f"- variant Buf (Buf): TypeError: failed to extract field {union}::Buf.0, caused by {reason}")


@pytest.mark.parametrize("cls, text, union", FORMATS)
@pytest.mark.parametrize("line", ["a" * 10000, "a" * 199 + "\u20ac" * 2, "a" * 201, "a" * 200, "a" * 199 + "\u20ac"],
                         ids=["long", "three-byte-at-cut", "201", "200", "200-with-three-byte"])
def test_errors_quote_at_most_200_characters_of_a_line(tmp_path, cls, text, union, line):
    # A refused line is quoted by its first 200 characters and an ellipsis; a shorter one whole.
    quoted = line if len(line) <= 200 else line[:200] + "\u2026"
    path = tmp_path / "line.txt"
    path.write_text(line, encoding="utf-8")
    for given in (line, path):
        with pytest.raises(PyTranslationError) as error:
            cls.to_ts(given)
        assert str(error.value) == "translation error: Unexpected content before first section: " + quoted


# The LP reader's section keywords, as the format defines them: a line whose words, upper-cased and
# joined by one blank, are one of them is a header.
LP_KEYWORDS = ["MIN", "MINIMUM", "MINIMIZE", "MAX", "MAXIMUM", "MAXIMIZE", "ST", "S.T.", "SUCH THAT", "SUBJECT TO",
               "BOUND", "BOUNDS", "GEN", "GENERAL", "GENERALS", "INTEGER", "INTEGERS", "BIN", "BINARY", "BINARIES",
               "END", "SOS", "G.C.", "SCENARIO", "USER CUTS", "MULTI-OBJECTIVES", "LAZY CONSTRAINTS",
               "GENERAL CONSTRAINT", "GENERAL CONSTRAINTS", "SEMI", "SEMIS", "SEMI-CONTINUOUS"]
CASE_FORMS = {"upper": str.upper, "lower": str.lower, "title": str.title,
              "mixed": lambda word: "".join(c.upper() if i % 2 else c.lower() for i, c in enumerate(word))}
# Names that fill a types line (43 + 1 + 43 characters of 88), and one that fills a line alone: a
# name between them stands on a line of its own, two names share one.
FILL = ["f" * 43, "g" * 43]
WIDE = ["w" * 88]


def keyword_model(words, vtype, around):
    """A model whose binary or integer variables are named `words`, between the fillers when
    `around`: each in the objective, the first fixed against the rest by a constraint."""
    model = PyModel("keywords", PySense.Max, PyEnvironment())
    names = (FILL + words + WIDE) if around else words
    bounds = (0, 10) if vtype == PyVtype.Integer else (None, None)
    variables = [model.add_variable(name, vtype, *bounds) for name in names]
    model.objective = sum((i + 1) * v for i, v in enumerate(variables))
    model.add_constraint(sum(variables) <= 7, "cap")
    return model


@pytest.mark.parametrize("keyword", LP_KEYWORDS)
@pytest.mark.parametrize("form", CASE_FORMS)
@pytest.mark.parametrize("vtype", [PyVtype.Binary, PyVtype.Integer])
@pytest.mark.parametrize("around", [False, True], ids=["alone", "among-others"])
def test_lp_names_that_are_section_keywords_read_back_or_are_refused(keyword, form, vtype, around):
    """Every line of a types section that could read as a header: a keyword name alone in the section
    or on a line between others, the two names of a two-word keyword alone or on a line of their own."""
    words = CASE_FORMS[form](keyword).split(" ")
    try:
        model = keyword_model(words, vtype, around)
    except PyVariableNamesError:
        return  # no variable has such a name
    try:
        text = PyLpTranslator.from_ts(model)
    except PyTranslationError as error:
        assert repr(words[0]) in str(error)
        return
    back = PyLpTranslator.to_ts(text)
    assert back.equal_contents(model) and model.equal_contents(back), text
    assert sorted(vtypes(back)) == sorted(vtypes(model))


def test_highs_reads_the_files_we_write(tmp_path):
    highspy = pytest.importorskip("highspy")
    model = PyLpTranslator.to_ts(LP_TEXT)
    for cls, name in ((PyLpTranslator, "m.lp"), (PyMpsTranslator, "m.mps")):
        cls.from_ts(model, tmp_path / name)
        h = highspy.Highs()
        h.setOptionValue("output_flag", False)
        assert h.readModel(str(tmp_path / name)) == highspy.HighsStatus.kOk
        lp = h.getLp()
        assert (list(lp.col_names_), list(lp.col_cost_), list(lp.row_upper_)) == (["x", "y"], [1.0, 2.0], [1.0])


def test_pulp_files_read_through_the_classes(tmp_path):
    pulp = pytest.importorskip("pulp")
    problem = pulp.LpProblem("p", pulp.LpMinimize)
    x, y = problem.add_variable("x", 0, 4, cat="Integer"), problem.add_variable("y", -1, 2.5)
    problem += 3 * x - 2 * y
    problem += (x + y <= 3, "c")
    problem.writeLP(str(tmp_path / "p.lp"))
    problem.writeMPS(str(tmp_path / "p.mps"))
    for cls, name in ((PyLpTranslator, "p.lp"), (PyMpsTranslator, "p.mps")):
        model = cls.to_ts(tmp_path / name)
        assert terms(model) == (0.0, {"x": 3.0, "y": -2.0}, {})
        assert vtypes(model) == [("x", PyVtype.Integer), ("y", PyVtype.Real)]
        assert [(v.bounds.lower, v.bounds.upper) for v in model.environment.variables()] == [
            (0.0, 4.0), (-1.0, 2.5)]


# Fixed-column MPS whose names hold a blank, as Netlib's forplan has them: read as free MPS, the
# ROWS lines would declare "LIM" twice and the COLUMNS and RHS lines would take the names' second
# words for the values. HiGHS, which reads the fixed columns, gives the optimum -4.
FIXED_COLUMNS = """NAME          BLANKS
ROWS
 N  COST
 L  LIM 1
 L  LIM 2
COLUMNS
    X1        COST      -1.0
    X1        LIM 1      1.0
    X2        COST      -1.0
    X2        LIM 2      1.0
RHS
    RHS       LIM 1      1.0
    RHS       LIM 2      3.0
ENDATA
"""


@pytest.mark.parametrize("text, message, notes", [
    (FIXED_COLUMNS, "Invalid ROWS line: L  LIM 1", None),
    (FIXED_COLUMNS.replace(" L  LIM 1\n L  LIM 2\n", " L  LIM\n"), "Invalid COLUMNS line: X1        LIM 1      1.0",
     None),
    (MPS_TEXT.replace("    x  y  3.0", "    x  y 1  3.0"), "Invalid quadratic line (expected 3 parts): x  y 1  3.0", None),
    (MPS_TEXT.replace("BOUNDS", "RANGES\n    RNG  c  2.0\nBOUNDS"), "Invalid RHS line: RANGES",
     ["RANGES sections (ranged rows) are not supported; an empty RANGES section can be deleted"]),
    (MPS_TEXT.replace("    RHS1  c  1.0", "    c  1.0  OBJ  2.0"), "Invalid RHS value: OBJ",
     ["'OBJ' is a row of the ROWS section: the line may lack its set name, the field before the first row name"]),
    # A pair or a right-hand side given twice with two values that are not zero, a row declared twice.
    (MPS_TEXT.replace("    y  OBJ  2.0  c  1.0", "    y  OBJ  2.0  c  1.0\n    y  c  2.0"),
     "Two non-zero values for column 'y' in row 'c': y  c  2.0", None),
    (MPS_TEXT.replace("    x  OBJ  1.0  c  1.0", "    x  OBJ  1.0  c  1.0\n    x  OBJ  1.0"),
     "Two non-zero values for column 'x' in row 'OBJ': x  OBJ  1.0", None),
    (MPS_TEXT.replace("    RHS1  c  1.0", "    RHS1  c  1.0  c  -1.0"),
     "Two non-zero right-hand sides for row 'c': RHS1  c  1.0  c  -1.0", None),
    (MPS_TEXT.replace(" L  c\n", " L  c\n G  c\n"), "Row 'c' declared again in ROWS: G  c", None),
])
def test_mps_refusals_quote_the_line_and_note_the_likely_cause(tmp_path, text, message, notes):
    with pytest.raises(PyTranslationError) as caught:
        PyMpsTranslator.to_ts(text)
    assert type(caught.value) is PyTranslationError
    assert (str(caught.value), getattr(caught.value, "__notes__", None)) == ("translation error: " + message, notes)
    highspy = pytest.importorskip("highspy")
    if text is FIXED_COLUMNS:
        (tmp_path / "fixed.mps").write_text(text)
        h = highspy.Highs()
        h.setOptionValue("output_flag", False)
        h.readModel(str(tmp_path / "fixed.mps"))
        h.run()
        assert h.getInfo().objective_function_value == -4.0


def test_mps_pair_given_again_with_a_zero_keeps_its_value():
    # SCIP's write of a quadratic row: its linear coefficient, then a 0 for every variable of its
    # products.
    model = PyMpsTranslator.to_ts("""NAME scip
ROWS
 N obj
 L q1
COLUMNS
    x  obj  1  q1  7.25
    x  q1  0
    y  q1  0
RHS
    RHS  q1  4
    RHS  q1  0
QCMATRIX q1
    x  y  1
    y  x  1
ENDATA
""")
    row = model.constraints["q1"]
    assert ({v.name: b for v, b in row.lhs.linear_items()}, row.rhs) == ({"x": 7.25}, 4.0)


# ---- QUBO -----------------------------------------------------------------------------------------

@pytest.mark.parametrize("matrix", [
    np.array([[1.0, 2.0], [4.0, 3.0]]),
    np.array([[1, 2], [4, 3]], dtype=np.int64),
    np.asfortranarray(np.array([[1.0, 4.0], [2.0, 3.0]])),  # column-major: read as its transpose
    np.array([[1.0, 4.0], [2.0, 3.0]]).T,
], ids=["f64", "i64", "fortran", "transposed"])
def test_qubo_to_ts(matrix):
    model = PyQuboTranslator.to_ts(matrix, None, None, None, None)
    assert (model.name, model.sense) == ("unnamed", PySense.Min)
    assert vtypes(model) == [("x_0", PyVtype.Binary), ("x_1", PyVtype.Binary)]
    assert terms(model) == (0.0, {"x_0": 1.0, "x_1": 3.0}, {("x_0", "x_1"): 6.0})
    assert len(model.constraints) == 0


def test_qubo_to_ts_options():
    model = PyQuboTranslator.to_ts(np.zeros((0, 0)), 2.5, None, None, None)
    assert (vtypes(model), terms(model)) == ([], (2.5, {}, {}))
    model = PyQuboTranslator.to_ts(np.array([[0.0, 2.0], [-2.0, 1.0]]), -1, ("s", "t"), "q", PyVtype.Spin)
    assert (model.name, vtypes(model)) == ("q", [("s", PyVtype.Spin), ("t", PyVtype.Spin)])
    assert terms(model) == (-1.0, {"t": 1.0}, {})  # 2 and -2 give no pair


# Inverted binaries are made from their partners; made alone they would have none.
INVERTED = "unexpected Vtype: InvertedBinary (an inverted binary variable is made from its partner with '.inv' or '~')"


@pytest.mark.parametrize("args, error, message", [
    ((np.eye(2), None, None, None, PyVtype.InvertedBinary), PyModelVtypeError, INVERTED),
    ((np.eye(2), None, ["a", "b", "c"], None, PyVtype.InvertedBinary), PyModelVtypeError, INVERTED),
    ((np.eye(2), None, ["a", "b", "c"], None, None), PyVariableNamesError,
     "number of variable names does not match number of variables: is 3, expected 2"),
    ((np.eye(2), None, ["a", "a"], None, None), PyVariableExistsError, "variable exists: a"),
    ((np.zeros((2, 3)), None, None, None, None), ValueError, "QUBO matrix must be square, got shape (2, 3)"),
    ((np.zeros((3, 2)), None, None, None, None), ValueError, "QUBO matrix must be square, got shape (3, 2)"),
    ((np.zeros((2, 4))[:, ::2], None, None, None, None), TypeError, "The given array is not contiguous"),
    ((np.zeros((2, 4), dtype=np.int64)[:, ::2], None, None, None, None), TypeError,
     "The given array is not contiguous"),
    ((np.eye(2), "1", None, None, None), TypeError, "argument 'offset': must be real number, not str"),
    ((np.eye(2), None, "ab", None, None), TypeError, "argument 'variable_names': Can't extract `str` to `Vec`"),
    ((np.eye(2), None, None, 3, None), TypeError, "argument 'name': 'int' object cannot be cast as 'str'"),
    ((np.eye(2), None, None, None, 0), TypeError, "argument 'vtype': 'int' object cannot be cast as 'PyVtype'"),
])
def test_qubo_to_ts_refusals(args, error, message):
    with pytest.raises(error) as raised:
        PyQuboTranslator.to_ts(*args)
    assert type(raised.value) is error and str(raised.value) == message


@pytest.mark.parametrize("matrix, shown", [
    (np.eye(2, dtype=np.int32), "'ndarray' object cannot be cast as 'ndarray[{}, ndim=2]'"),
    ([[1.0, 0.0], [0.0, 1.0]], "'list' object cannot be cast as 'ndarray[{}, ndim=2]'"),
    (np.ones(2), "'ndarray' object cannot be cast as 'ndarray[{}, ndim=2]'"),
])
def test_qubo_matrix_refusals(matrix, shown):
    with pytest.raises(TypeError) as error:
        PyQuboTranslator.to_ts(matrix, None, None, None, None)
    assert str(error.value) == (
        "argument 'qubo': failed to extract enum QuboType ('F64 | I64')\n"
        "- variant F64 (F64): TypeError: failed to extract field QuboType::F64.0, caused by TypeError: "
        + shown.format("float64") + "\n"
        "- variant I64 (I64): TypeError: failed to extract field QuboType::I64.0, caused by TypeError: "
        + shown.format("int64"))


def test_qubo_from_ts():
    model = PyQuboTranslator.to_ts(np.array([[1.0, 2.0], [4.0, 3.0]]), None, None, None, None)
    qubo = PyQuboTranslator.from_ts(model)
    assert type(qubo) is PyQubo
    matrix = qubo.matrix
    assert matrix.dtype == np.float64 and matrix.shape == (2, 2) and matrix.flags.c_contiguous
    assert matrix.tolist() == [[1.0, 3.0], [3.0, 3.0]]
    assert (qubo.offset, qubo.name, qubo.variable_names, qubo.vtype) == (0.0, "unnamed", ["x_0", "x_1"],
                                                                         PyVtype.Binary)
    matrix[0, 0] = 99.0
    qubo.variable_names.append("z")
    assert qubo.matrix.tolist() == [[1.0, 3.0], [3.0, 3.0]] and qubo.variable_names == ["x_0", "x_1"]
    with pytest.raises(AttributeError):
        qubo.offset = 1.0
    with pytest.raises(TypeError):
        PyQubo()
    # A variable that the objective does not use keeps its row and column of zeros.
    model.add_variable("unused")
    assert PyQuboTranslator.from_ts(model).matrix.tolist() == [[1, 3, 0], [3, 3, 0], [0, 0, 0]]


def test_qubo_from_ts_refusals():
    with pytest.raises(TypeError, match=r"^argument 'model': Expected \(Py\)Model$"):
        PyQuboTranslator.from_ts(np.eye(2))
    model = PyModel("m", PySense.Min, PyEnvironment())
    x, n = model.add_variable("x"), model.add_variable("n", PyVtype.Integer, 0, 3)
    model.objective = x + n
    with pytest.raises(PyModelVtypeError, match="^unexpected Vtype: model's variables must be a single vtype$"):
        PyQuboTranslator.from_ts(model)


# ---- binary quadratic models ----------------------------------------------------------------------

def bqm_model(vars=("a", "b"), vtype=PyVtype.Binary, offset=1.5, linears=f64(2.0), linear_indices=u64(1),
              quads=f64(3.0), rows=u64(0), cols=u64(1), name="bqm"):
    return PyBqmTranslator.to_ts(vars, vtype, offset, linears, linear_indices, quads, rows, cols, name)


def test_bqm_to_ts_and_back():
    model = bqm_model()
    assert (model.name, model.sense, len(model.constraints)) == ("bqm", PySense.Min, 0)
    assert vtypes(model) == [("a", PyVtype.Binary), ("b", PyVtype.Binary)]
    assert terms(model) == (1.5, {"b": 2.0}, {("a", "b"): 3.0})
    result = PyBqmTranslator.from_ts(model)
    assert result == (1.5, [2.0, 0.0], [3.0], [1], [0], PyVtype.Binary, ["b", "a"])
    assert [type(item) for item in result] == [float, list, list, list, list, PyVtype, list]
    assert bqm_model(name=None).name == "unnamed"


@pytest.mark.parametrize("changes, expected", [
    (dict(linears=f64(), linear_indices=u64(), quads=f64(), rows=u64(), cols=u64()), (1.5, {}, {})),
    # Entries of one variable or pair add up, in either order.
    (dict(linears=f64(1.0, 2.0), linear_indices=u64(0, 0), quads=f64(3.0, 4.0), rows=u64(0, 1), cols=u64(1, 0)),
     (1.5, {"a": 3.0}, {("a", "b"): 7.0})),
    # A diagonal entry: a binary square is the variable, a spin square is 1.
    (dict(quads=f64(3.0), rows=u64(1), cols=u64(1)), (1.5, {"b": 5.0}, {})),
    (dict(vtype=PyVtype.Spin, quads=f64(3.0), rows=u64(1), cols=u64(1)), (4.5, {"b": 2.0}, {})),
])
def test_bqm_to_ts_cases(changes, expected):
    model = bqm_model(**changes)
    assert terms(model) == expected
    assert [name for name, _ in vtypes(model)] == ["a", "b"]


@pytest.mark.parametrize("changes, error, message", [
    (dict(linear_indices=np.array([1], dtype=np.int64)), TypeError,
     "argument 'linear_indices': 'ndarray' object cannot be converted to 'ndarray[uint64, ndim=1]'"),
    (dict(rows=np.array([0], dtype=np.int64)), TypeError,
     "argument 'quads_rows': 'ndarray' object cannot be converted to 'ndarray[uint64, ndim=1]'"),
    (dict(cols=np.array([1], dtype=np.int64)), TypeError,
     "argument 'quads_cols': 'ndarray' object cannot be converted to 'ndarray[uint64, ndim=1]'"),
    (dict(linears=[2.0]), TypeError, "argument 'linears': 'list' object cannot be converted to 'ndarray[float64, ndim=1]'"),
    (dict(quads=np.array([3.0], dtype=np.float32)), TypeError,
     "argument 'quads': 'ndarray' object cannot be converted to 'ndarray[float64, ndim=1]'"),
    (dict(vars="ab"), TypeError, "argument 'vars': Can't extract `str` to `Vec`"),
    (dict(vtype=None), TypeError, "argument 'vtype': 'NoneType' object cannot be cast as 'PyVtype'"),
    (dict(offset=None), TypeError, "argument 'offset': must be real number, not NoneType"),
    (dict(linears=f64(1.0, 0.0, 2.0)[::2], linear_indices=u64(0, 1)), TypeError, "The given array is not contiguous"),
    (dict(linear_indices=u64(1, 0, 1)[::2], linears=f64(1.0, 2.0)), TypeError, "The given array is not contiguous"),
    # (A one-element view is contiguous whatever its stride.)
    (dict(quads=f64(3.0, 0.0, 1.0)[::2], rows=u64(0, 0), cols=u64(1, 1)), TypeError,
     "The given array is not contiguous"),
    (dict(quads=f64(3.0, 1.0), rows=u64(0, 0), cols=u64(1, 0, 1)[::2]), TypeError,
     "The given array is not contiguous"),
    (dict(vars=["a", "a"]), PyVariableExistsError, "variable exists: a"),
    (dict(vtype=PyVtype.InvertedBinary), PyModelVtypeError, INVERTED),
    (dict(vtype=PyVtype.InvertedBinary, vars=["~a", "a"], rows=u64(7)), PyModelVtypeError, INVERTED),
    # Paired arrays of different lengths: a missing entry would drop a term.
    (dict(linears=f64(1.0, 2.0, 4.0), linear_indices=u64(0, 1)), ValueError,
     "linears and linear_indices differ in length: 3 and 2"),
    (dict(linears=f64(), linear_indices=u64(0)), ValueError, "linears and linear_indices differ in length: 0 and 1"),
    (dict(quads=f64(3.0, 5.0), rows=u64(0, 1), cols=u64(1)), ValueError,
     "quads, quads_rows and quads_cols differ in length: 2, 2 and 1"),
    (dict(quads=f64(3.0), rows=u64(0, 1)), ValueError, "quads, quads_rows and quads_cols differ in length: 1, 2 and 1"),
    (dict(quads=f64(), rows=u64(), cols=u64(1)), ValueError,
     "quads, quads_rows and quads_cols differ in length: 0, 0 and 1"),
    # (Before the positions: a position out of range in a longer array is not reached.)
    (dict(linears=f64(1.0), linear_indices=u64(0, 9)), ValueError, "linears and linear_indices differ in length: 1 and 2"),
    # Positions out of range, checked where they are used.
    (dict(linear_indices=u64(2)), IndexError, "index out of bounds: 2, number of variables is 2"),
    (dict(rows=u64(7)), IndexError, "index out of bounds: 7, number of variables is 2"),
    (dict(cols=u64(2**64 - 1)), IndexError, "index out of bounds: 18446744073709551615, number of variables is 2"),
    (dict(vars=[], linears=f64(), linear_indices=u64(), rows=u64(0)), IndexError,
     "index out of bounds: 0, number of variables is 0"),
])
def test_bqm_to_ts_refusals(changes, error, message):
    with pytest.raises(error) as raised:
        bqm_model(**changes)
    assert type(raised.value) is error and str(raised.value) == message


@pytest.mark.parametrize("vtype", [PyVtype.Binary, PyVtype.Spin])
def test_bqm_to_ts_sums_random_entries_in_arrival_order(vtype):
    # Many entries over few variables, squares among them: each term is the sum of its entries in
    # the order given (Python's floats in the same order are the reference, to the bit).
    rng = np.random.default_rng(5)
    n, count = 12, 3000
    names = [f"v{i}" for i in range(n)]
    linears, linear_indices = rng.normal(size=40), rng.integers(0, n, 40, dtype=np.uint64)
    quads = rng.normal(size=count)
    rows, cols = (rng.integers(0, n, count, dtype=np.uint64) for _ in range(2))
    offset, linear, quadratic = 0.25, {}, {}
    for bias, i in zip(linears.tolist(), linear_indices.tolist()):
        linear[names[i]] = linear.get(names[i], 0.0) + bias
    for bias, i, j in zip(quads.tolist(), rows.tolist(), cols.tolist()):
        if i != j:
            key = tuple(sorted((names[i], names[j])))
            quadratic[key] = quadratic.get(key, 0.0) + bias
        elif vtype == PyVtype.Binary:
            linear[names[i]] = linear.get(names[i], 0.0) + bias
        else:
            offset += bias
    model = PyBqmTranslator.to_ts(names, vtype, 0.25, linears, linear_indices, quads, rows, cols, None)
    assert terms(model) == (offset, linear, quadratic)


def test_bqm_variable_name_refusal():
    with pytest.raises(PyVariableNamesError, match="^variable name '~a' invalid: "):
        bqm_model(vars=["~a", "b"])


def test_bqm_from_ts_positions_follow_first_use():
    # Linear terms by id first, then the variables of quadratic terms; an unused name is left out.
    model = bqm_model(vars=["p", "q", "r", "s"], offset=0.0, linears=f64(1.0, 2.0), linear_indices=u64(3, 1),
                      quads=f64(4.0, 5.0), rows=u64(2, 0), cols=u64(3, 2))
    offset, linear, quads, first, second, vtype, names = PyBqmTranslator.from_ts(model)
    assert names == ["q", "s", "p", "r"] and linear == [2.0, 1.0, 0.0, 0.0]
    assert [(names[i], names[j], b) for i, j, b in zip(first, second, quads)] == [("p", "r", 5.0), ("r", "s", 4.0)]
    assert (offset, vtype) == (0.0, PyVtype.Binary)


def test_bqm_from_ts_lists_share_one_int_per_position():
    # 300 positions, past the interpreter's cached small ints: a position's int is one object.
    n = 300
    model = bqm_model(vars=[f"x{i}" for i in range(n)], offset=1.5, linears=f64(), linear_indices=u64(),
                      quads=f64(*(float(k + 1) for k in range(2 * n - 2))),
                      rows=u64(*range(n - 1), *range(1, n)), cols=u64(*range(1, n), *[0] * (n - 1)))
    offset, linear, quads, first, second, vtype, names = PyBqmTranslator.from_ts(model)
    assert all(type(p) is int for p in first + second) and all(type(b) is float for b in quads + linear)
    by_value = {}
    for p in first + second:
        assert by_value.setdefault(p, p) is p
    assert sorted(by_value) == list(range(n)) and len(quads) == len(first) == len(second) == 2 * n - 3


def refusal_models():
    def model_of(build, sense=PySense.Min):
        model = PyModel("m", sense, PyEnvironment())
        build(model)
        return model

    def binary(model, *names):
        return [model.add_variable(name) for name in names]

    def cubic(m):
        x, y, z, w = binary(m, "x", "y", "z", "w")
        m.objective = x * y * z - x * y * w  # degree three, biases that cancel in sum

    def constrained_maximising(m):
        x, y = binary(m, "x", "y")
        m.objective = x + y
        m.add_constraint(x + y <= 1, "c")

    def maximising(m):
        x, y = binary(m, "x", "y")
        m.objective = x * y

    def constant(m):
        binary(m, "x")
        m.objective = m.objective + 4.0

    def mixed(m):
        x = m.add_variable("x")
        s = m.add_variable("s", PyVtype.Spin)
        m.objective = x * s

    def integer(m):
        n = m.add_variable("n", PyVtype.Integer, 0, 3)
        m.objective = 2 * n

    def inverted_with_partner(m):
        x, = binary(m, "x")
        m.objective = x + ~x

    def inverted_with_other(m):
        x, y = binary(m, "x", "y")
        m.objective = ~x + y

    def inverted_alone(m):
        x, = binary(m, "x")
        m.objective = 3 * ~x

    different = "unexpected Vtype: variables have different vtypes"
    return [
        (model_of(cubic), PyModelNotQuadraticError, "the model is not linear or quadratic"),
        (model_of(constrained_maximising, PySense.Max), PyModelNotUnconstrainedError,
         "the model is not unconstrained"),
        (model_of(maximising, PySense.Max), PyModelSenseNotMinimizeError, "the model's sense is not Minimize"),
        (model_of(constant), PyModelVtypeError, different),
        (model_of(mixed), PyModelVtypeError, different),
        (model_of(integer), PyModelVtypeError, "unexpected Vtype: vtype is not Vtype.BINARY or Vtype.SPIN"),
        (model_of(inverted_with_partner), PyModelVtypeError, different),
        (model_of(inverted_with_other), PyModelVtypeError, different),
        (model_of(inverted_alone), PyModelVtypeError, different),
    ]


@pytest.mark.parametrize("model, error, message", refusal_models(),
                         ids=["cubic", "constraints-before-sense", "maximise", "constant", "binary-and-spin",
                              "integer", "x+~x", "~x+y", "~x"])
def test_bqm_from_ts_refusals(model, error, message):
    before = str(model)
    with pytest.raises(error) as raised:
        PyBqmTranslator.from_ts(model)
    assert type(raised.value) is error and str(raised.value) == message
    assert str(model) == before


def test_bqm_refuses_non_models():
    with pytest.raises(TypeError, match=r"^argument 'model': Expected \(Py\)Model$"):
        PyBqmTranslator.from_ts("m")


# ---- random models against NumPy and dimod --------------------------------------------------------

def random_model(rng, vtype, n):
    model = PyModel("r", PySense.Min, PyEnvironment())
    x = [model.add_variable(f"v{i}", vtype) for i in range(n)]
    objective = model.objective + float(rng.normal())
    for i in range(n):
        if rng.random() < 0.7:
            objective += float(rng.normal()) * x[i]
        for j in range(i + 1, n):
            if rng.random() < 0.4:
                objective += float(rng.normal()) * x[i] * x[j]
    model.objective = objective
    return model


def random_points(rng, vtype, n, count=20):
    values = rng.integers(0, 2, (count, n)).astype(np.float64)
    return 2 * values - 1 if vtype == PyVtype.Spin else values


@pytest.mark.parametrize("vtype", [PyVtype.Binary, PyVtype.Spin])
@pytest.mark.parametrize("seed", range(5))
def test_matrices_and_arrays_evaluate_as_the_objective(vtype, seed):
    rng = np.random.default_rng(seed)
    n = int(rng.integers(1, 9))
    model = random_model(rng, vtype, n)
    qubo = PyQuboTranslator.from_ts(model)
    offset, linear, quads, first, second, bqm_vtype, bqm_names = PyBqmTranslator.from_ts(model)
    assert qubo.vtype == bqm_vtype == vtype
    order = [qubo.variable_names.index(name) for name in bqm_names]
    # The diagonal holds the linear coefficients: x @ Q @ x reads them as such for binaries only
    # (x * x = x), while a spin's square is 1.
    diagonal = np.diag(qubo.matrix)
    off_diagonal = qubo.matrix - np.diag(diagonal)
    for x in random_points(rng, vtype, n):
        expected = model.objective.evaluate_sample(dict(zip(qubo.variable_names, x)))
        assert x @ off_diagonal @ x + diagonal @ x + qubo.offset == pytest.approx(expected, abs=1e-9)
        if vtype == PyVtype.Binary:
            assert x @ qubo.matrix @ x + qubo.offset == pytest.approx(expected, abs=1e-9)
        y = x[order]
        bqm_value = offset + np.asarray(linear) @ y + sum(q * y[r] * y[c] for q, r, c in zip(quads, first, second))
        assert bqm_value == pytest.approx(expected, abs=1e-9)


@pytest.mark.parametrize("vartype", ["BINARY", "SPIN"])
def test_dimod_models_round_trip(vartype):
    dimod = pytest.importorskip("dimod")
    rng = np.random.default_rng(7)
    bqm = dimod.generators.gnp_random_bqm(12, 0.5, vartype, random_state=7, bias_generator=lambda size: rng.normal(size=size))
    bqm.offset = 1.25
    n = bqm.num_variables
    names = [f"v{i}" for i in range(n)]
    linears, (rows, cols, quads), offset = bqm.to_numpy_vectors(variable_order=range(n))
    vtype = PyVtype.Binary if vartype == "BINARY" else PyVtype.Spin
    model = PyBqmTranslator.to_ts(names, vtype, offset, linears, np.arange(n, dtype=np.uint64), quads,
                                  rows.astype(np.uint64), cols.astype(np.uint64), None)
    offset, linear, quads, first, second, _, back_names = PyBqmTranslator.from_ts(model)
    again = dimod.BinaryQuadraticModel(
        dict(zip(back_names, linear)),
        {(back_names[r], back_names[c]): q for q, r, c in zip(quads, first, second)}, offset, vartype)
    for x in random_points(rng, vtype, n):
        theirs = bqm.energy({i: int(x[i]) for i in range(n)})
        point = dict(zip(names, x))
        assert model.objective.evaluate_sample(point) == pytest.approx(theirs, abs=1e-9)
        assert again.energy({name: int(value) for name, value in point.items()}) == pytest.approx(theirs, abs=1e-9)
    # dimod's QUBO of the binary model, made symmetric, is ours cell for cell.
    if vartype == "BINARY":
        qubo = PyQuboTranslator.from_ts(model)
        theirs, their_offset = bqm.to_qubo()
        dense = np.zeros((n, n))
        for (u, v), bias in theirs.items():
            if u == v:
                dense[u, u] += bias
            else:
                dense[u, v] += bias / 2
                dense[v, u] += bias / 2
        assert qubo.variable_names == names and qubo.offset == pytest.approx(their_offset)
        np.testing.assert_allclose(qubo.matrix, dense, atol=1e-12)


# ---- the classes ----------------------------------------------------------------------------------

@pytest.mark.parametrize("cls, signatures", [
    (PyLpTranslator, {"to_ts": "(file)", "from_ts": "(model, filepath=None)"}),
    (PyMpsTranslator, {"to_ts": "(file)", "from_ts": "(model, filepath=None)"}),
    (PyQuboTranslator, {"to_ts": "(qubo, offset, variable_names, name, vtype)", "from_ts": "(model)"}),
    (PyBqmTranslator, {"to_ts": "(vars, vtype, offset, linears, linear_indices, quads, quads_rows, quads_cols, "
                                "name)", "from_ts": "(model)"}),
])
def test_class_shape(cls, signatures):
    assert {name: str(inspect.signature(getattr(cls, name))) for name in signatures} == signatures
    assert all(isinstance(vars(cls)[name], staticmethod) for name in signatures)
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


def test_qubo_class_shape():
    assert sorted(name for name in vars(PyQubo) if not name.startswith("__")) == [
        "matrix", "name", "offset", "variable_names", "vtype"]
    with pytest.raises(TypeError):
        type("Sub", (PyQubo,), {})
