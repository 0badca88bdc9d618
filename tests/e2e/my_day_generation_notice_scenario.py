"""My Day never hides the user's own tasks when today's tasks cannot be generated, on Monday
14 December 2026 at 10:00 UTC (libfaketime), in the UTC zone.

Unreachable service: a profile with a stored task for today, an every-day plan and an inference
server address where nothing listens. My Day shows the stored task and, above it, a notice that
the day could not be generated (with the network error) and a Retry button. Once a server
answers at that address, Retry generates the plan's task and the notice goes. Light and dark.

No service: a new profile imports the samples from the tour; pressing "Generate today's tasks
from plans" says in the message bar that tasks come from plans only through an inference
service and that none is configured."""
import datetime
import os
import socket
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

DAY = datetime.date(2026, 12, 14)
NOW = datetime.datetime(2026, 12, 14, 10, 0, tzinfo=datetime.timezone.utc)
FAKETIME_LIBRARY = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
NOTICE = "Today's tasks could not be generated from your plans."
NO_SERVICE = "Tasks are generated from plans only through an inference service, and none is configured."


def clock_env():
    """The environment that runs the program on NOW (the harness's pinned clock)."""
    return e2e.Clock(NOW).env()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Forwarder:
    """Listens on `port` and passes every connection on to `target` (host, port): the inference
    server coming up at the address the profile was given."""

    def __init__(self, port, target):
        self.listener = socket.create_server(("127.0.0.1", port))
        self.target = target
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            upstream = socket.create_connection(self.target)
            for a, b in ((client, upstream), (upstream, client)):
                threading.Thread(target=self._pipe, args=(a, b), daemon=True).start()

    @staticmethod
    def _pipe(src, dst):
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                dst.sendall(data)
        except OSError:
            pass
        finally:
            for s in (src, dst):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def close(self):
        self.listener.close()


def notice_shown(s):
    return [n for n in s.find_all("label", showing=True) if n.name.startswith(NOTICE)]


def unreachable_profile(run, mode, port):
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_theme_mode": mode, "settings_timezone": "UTC",
                               "settings_locale": "en", "settings_auto_generate_tasks": True})
    profile.add_tasks([{"content": "Morning run", "date": DAY.isoformat(), "seq": 1024}])
    profile.add_plans([{"desc": "Stretch", "trigger": [{"pattern": "DateRP", "every": ["day"]}], "tag": [],
                        "off": False}])
    profile.set_infer_server(f"http://127.0.0.1:{port}/")
    return profile


def unreachable_run(run, mode, look, retry):
    port = free_port()
    profile = unreachable_profile(run, mode, port)
    with run.session(profile, env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.find("label", "Morning run", timeout=20)
        e2e.wait_until(lambda: notice_shown(s), 20, "the notice that the day could not be generated")
        text = notice_shown(s)[0].name
        e2e.check("Network error" in text, f"the notice reads {text!r}")
        retry_button = s.find("push button", "Retry", timeout=5)
        # The automatic attempts (0.6, 1.2, 2.4 s) fail too; the stored task stays all along.
        e2e.wait_until(lambda: "generating the day failed" in s.log() and s.log().count("generating the day failed") >= 4,
                       20, "the automatic attempts")
        s.find("label", "Morning run", timeout=5)
        e2e.check(notice_shown(s), "the notice went without a pass that ran through")
        s.screenshot(f"generation-notice-{look}.png")
        if not retry:
            s.close_window()
            e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())
            return

        server = run.infer_server()
        host, _, rest = server.url[len("http://"):].partition(":")
        forwarder = Forwarder(port, (host, int(rest.strip("/"))))
        try:
            s.press(retry_button)
            s.find("label", "Stretch", timeout=20)
            e2e.wait_until(lambda: not notice_shown(s), 10, "the notice to go after Retry generated the day")
            s.find("label", "Morning run", timeout=5)
            rows = s.query("SELECT content FROM independent_tasks WHERE local_date = ? AND deleted = 0",
                           (DAY.isoformat(),))
            e2e.check(sorted(r[0] for r in rows) == ["Morning run", "Stretch"], f"the day holds {rows!r}")
            s.screenshot(f"generation-retried-{look}.png")
            s.close_window()
            e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())
        finally:
            forwarder.close()


def no_service_run(run):
    profile = run.profile()
    profile.write_preferences({"settings_theme_mode": 1, "settings_timezone": "UTC"})
    with run.session(profile, env=clock_env()) as s:
        s.find("frame", "Kestrova", timeout=30)
        s.wait_for_text("Plans Generate Tasks", timeout=20)
        s.press(s.find("push button", "Skip", timeout=10))
        s.wait_for_text("Import Sample Data?", timeout=10)
        s.press(s.find("push button", "Import Samples"))
        link = s.find("push button", "Generate today's tasks from plans", timeout=30)
        s.press(link)
        s.wait_for_text(NO_SERVICE, timeout=10)
        s.screenshot("no-inference-service-light.png")
        s.close_window()
        e2e.check(s.wait_exit() == 0, "the program did not end cleanly:\n" + s.log())


def scenario(run):
    if not os.path.exists(FAKETIME_LIBRARY):
        print("skipped: not installed: faketime")
        sys.exit(e2e.SKIP)
    unreachable_run(run, 1, "light", retry=True)
    unreachable_run(run, 2, "dark", retry=False)
    no_service_run(run)


e2e.main(scenario)
