"""Page titles of clippings, fetched by the real program from a page server this scenario starts
on 127.0.0.1 (the program allows loopback pages only through KESTROVA_TITLE_FETCH_ALLOW_LOOPBACK,
which a development build reads and nothing else sets).

Light run: "Add Category" Groceries with the rule word milk; on the home a new clipping "buy milk
http://127.0.0.1:<port>/milk" files itself there, and the page's
`<TITLE>Hello <b>big</b>\\n world</TITLE>` shows on its row as "Hello big world". Two pages in
GBK, one naming its charset in the Content-Type header and one only in a <meta charset>, give
their Chinese titles as written. The titles are stored on the clippings with their links.
Dark run on the same profile: the category page with the fetched titles.
Screenshots in the artifacts folder."""
import http.server
import json
import os
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kestrova_e2e as e2e  # noqa: E402

HEADER_TITLE = "北京天气预报"
META_TITLE = "汉字标题：测试页"
PAGES = {
    "/milk": ("text/html", b"<html><head><TITLE>Hello <b>big</b>\n world</TITLE></head><body>milk</body></html>"),
    "/gbk-header": ("text/html; charset=GBK",
                    ("<html><head><title>%s</title></head><body>天气</body></html>" % HEADER_TITLE).encode("gbk")),
    "/gbk-meta": ("text/html",
                  ('<html><head><meta charset="gbk"><title>%s</title></head><body>测试</body></html>'
                   % META_TITLE).encode("gbk")),
}


class TitlePageServer:
    """A page server on 127.0.0.1 with a free port, in a thread of this process; it records the
    paths asked for."""

    def __init__(self):
        self.requests = []
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                owner.requests.append(self.path)
                page = PAGES.get(self.path)
                if page is None:
                    self.send_error(404)
                    return
                kind, body = page
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, name="title-pages", daemon=True).start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def field_text(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def stored_infos(s):
    """content -> (category name, info object) of every clipping."""
    rows = s.query("SELECT i.content, c.name, i.info FROM clipping_items i "
                   "LEFT JOIN clipping_categories c ON c.uuid = i.category_id")
    return {content: (name, json.loads(info or "{}")) for content, name, info in rows}


def add_clipping(s, content):
    found = []
    e2e.wait_until(lambda: found.extend(s.find_all("push button", "New Clipping", showing=True)) or found, 10,
                   "a New Clipping button")
    s.press(found[0])
    dialog = s.find("dialog", "New Clipping", timeout=10)
    field = s.find("text", "Content", root=dialog, timeout=10)
    s.type_text(content, field)
    e2e.wait_until(lambda: field_text(field) == content, 10, f"the content field to hold {content!r}")
    s.press(s.find("push button", "Add", root=dialog, timeout=5))
    e2e.wait_until(lambda: not s.find_all("dialog", "New Clipping", showing=True), 10, "the dialog to close")


def wait_title(s, content, title):
    e2e.wait_until(lambda: stored_infos(s).get(content, (None, {}))[1].get("title") == title, 20,
                   f"the title {title!r} stored on {content!r} (stored: {stored_infos(s).get(content)!r})")


def scenario(run):
    pages = TitlePageServer()
    env = {"KESTROVA_TITLE_FETCH_ALLOW_LOOPBACK": "1"}
    milk = "buy milk " + pages.url("/milk")
    header = "weather " + pages.url("/gbk-header")
    meta = "characters " + pages.url("/gbk-meta")
    profile = run.profile()
    profile.write_preferences({"intro_done": True, "settings_theme_mode": 1, "settings_locale": "en"})
    try:
        with run.session(profile, args=["--route", "/clippings"], env=env) as s:
            s.find("frame", "Kestrova", timeout=30)
            s.wait_for_text("No clippings yet.", timeout=20)
            found = []
            e2e.wait_until(lambda: found.extend(s.find_all("push button", "Add Category", showing=True)) or found, 20,
                           "an Add Category button")
            s.press(found[0])
            sheet = s.find("dialog", "Add Category", timeout=10)
            s.type_text("Groceries", s.find("text", "Name", root=sheet, timeout=10))
            s.press(s.find("push button", "Add", root=sheet, timeout=5))
            s.press(s.find("push button", "Groceries, 0", timeout=15))
            s.wait_for_text("No clippings here yet.", timeout=15)
            s.press(s.find("push button", "More", timeout=10))
            s.press(s.find("menu item", "Edit Category", timeout=10))
            rules = s.find("text", "Auto category rules", timeout=15)
            s.type_text("milk", rules)
            e2e.wait_until(lambda: field_text(rules) == "milk", 5, "the rule word typed")
            s.press(s.find("push button", "Save", timeout=5))
            e2e.wait_until(lambda: s.query("SELECT rules FROM clipping_categories")[0][0] == '["milk"]', 10,
                           "the rule word stored")
            s.press(s.find("push button", "Back", timeout=10))

            # Filed by its rule word from the home; its title fetched in the background.
            add_clipping(s, milk)
            s.find("push button", "Groceries, 1", timeout=10)
            wait_title(s, milk, "Hello big world")
            category, info = stored_infos(s)[milk]
            e2e.check(category == "Groceries", f"buy milk was filed under {category!r}")
            e2e.check(info.get("url") == pages.url("/milk"), f"the clipping keeps the link {info.get('url')!r}")

            s.press(s.find("push button", "Groceries, 1", timeout=10))
            s.find("label", "Hello big world", timeout=10)
            for content in (header, meta):
                add_clipping(s, content)
            wait_title(s, header, HEADER_TITLE)
            wait_title(s, meta, META_TITLE)
            s.find("label", HEADER_TITLE, timeout=10)
            s.find("label", META_TITLE, timeout=10)
            s.screenshot("titles-light.png")
            asked = sorted(set(pages.requests))
            e2e.check(asked == sorted(PAGES), f"the program asked the page server for {asked!r}")
            s.close_window()
            e2e.check(s.wait_exit() == 0, s.log())

        prefs_path = e2e.preferences_path(profile.home)
        with open(prefs_path, encoding="utf-8") as f:
            prefs = json.load(f)
        prefs["settings_theme_mode"] = 2
        with open(prefs_path, "w", encoding="utf-8") as f:
            json.dump(prefs, f, ensure_ascii=False)
        with run.session(profile, args=["--route", "/clippings"], env=env) as s:
            s.press(s.find("push button", "Groceries, 3", timeout=30))
            s.find("label", "Hello big world", timeout=15)
            s.find("label", META_TITLE, timeout=10)
            s.screenshot("titles-dark.png")
            s.close_window()
            e2e.check(s.wait_exit() == 0, s.log())
    finally:
        pages.stop()


e2e.main(scenario)
