// The MCP SDK's own client against the Agent API: over streamable HTTP (http URL TOKEN) or
// through the skerrow-mcp bridge with the SDK's stdio transport (stdio BRIDGE). It lists the
// tools, creates, reads, searches and updates a note, injects a board into it and pings, then
// prints one JSON line of what it saw for the calling test to check against the vault.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [mode, target, token] = process.argv.slice(2);
if (!mode || !target || (mode === "http" && !token)) {
  console.error("usage: client.mjs http URL TOKEN | client.mjs stdio BRIDGE");
  process.exit(2);
}

function payload(result) {
  if (result.isError) throw new Error("tool error: " + JSON.stringify(result.content));
  return JSON.parse(result.content[0].text);
}

const transport =
  mode === "http"
    ? new StreamableHTTPClientTransport(new URL(target), {
        requestInit: { headers: { Authorization: "Bearer " + token } },
      })
    : new StdioClientTransport({ command: target, args: [], env: process.env, stderr: "inherit" });

const client = new Client({ name: "skerrow-test-client", version: "1.0.0" });
const seen = {};
try {
  await client.connect(transport);
  seen.server = client.getServerVersion();
  const { tools } = await client.listTools();
  seen.tools = tools.map((t) => t.name);
  // A walk running once per language names its notes apart.
  const title = process.env.MCP_NOTE_TITLE || "SDK note " + mode;
  const created = payload(
    await client.callTool({
      name: "create_note",
      arguments: {
        title,
        content: "Energy is $E = mc^2$.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n",
        tags: ["sdk"],
      },
    })
  );
  seen.noteId = created.id;
  const note = payload(await client.callTool({ name: "get_note", arguments: { id: created.id } }));
  seen.title = note.title;
  seen.blockTypes = note.blocks.map((b) => b.type);
  const found = payload(await client.callTool({ name: "search_notes", arguments: { q: "Energy" } }));
  seen.searchCount = found.count;
  payload(await client.callTool({ name: "update_note", arguments: { id: created.id, append: "Appended by the SDK." } }));
  const injected = payload(
    await client.callTool({
      name: "inject_canvas",
      arguments: {
        noteId: created.id,
        canvasData: {
          version: 1,
          nodes: [
            { id: "a", type: "text", x: 0, y: 0, text: "Sun" },
            { id: "b", type: "text", x: 300, y: 0, text: "Planet" },
          ],
          edges: [{ id: "e", from: "a", to: "b", label: "pulls" }],
        },
      },
    })
  );
  seen.blockId = injected.blockId;
  await client.ping();
  seen.pinged = true;
  await client.close();
  console.log(JSON.stringify({ ok: true, ...seen }));
} catch (e) {
  console.log(JSON.stringify({ ok: false, error: String(e && e.stack ? e.stack : e), ...seen }));
  process.exitCode = 1;
  try {
    await client.close();
  } catch {}
}
