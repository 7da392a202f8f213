// The official MCP TypeScript SDK client against our endpoint, served by mcp-test-server with the
// scripted fake bridge on 127.0.0.1.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const token = "e2e-" + Math.random().toString(36).slice(2);
let server;
let endpoint;
const events = [];

function connectClient(bearer = token) {
  const transport = new StreamableHTTPClientTransport(endpoint, {
    requestInit: { headers: { Authorization: `Bearer ${bearer}` } },
  });
  const client = new Client({ name: "corvane-e2e", version: "0.1.0" });
  return { client, connected: client.connect(transport) };
}

before(async () => {
  server = spawn(process.env.MCP_TEST_SERVER, ["--port", "0", "--token", token, "--print-events"], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const lines = createInterface({ input: server.stdout });
  endpoint = await new Promise((resolve, reject) => {
    server.once("exit", (code) => reject(new Error(`mcp-test-server exited with ${code}`)));
    lines.on("line", (line) => {
      const listening = line.match(/^listening on 127\.0\.0\.1:(\d+)$/);
      if (listening) resolve(new URL(`http://127.0.0.1:${listening[1]}/mcp`));
      else if (line.startsWith("{")) events.push(JSON.parse(line));
    });
  });
});

after(() => server?.kill("SIGTERM"));

// The server prints each event before it answers, but its output pipe may be read after the answer.
async function eventsWhen(ready) {
  for (let waited = 0; !ready(events) && waited < 5000; waited += 20)
    await new Promise((resolve) => setTimeout(resolve, 20));
  return events;
}

test("initializes, lists the tools and calls them", async () => {
  const { client, connected } = connectClient();
  await connected;
  assert.deepEqual(client.getServerVersion(), { name: "corvane-desktop", version: "1.0.0" });
  assert.match(client.getInstructions(), /^The Corvane desktop app posts the user's approved replies/);
  assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });
  await client.ping();

  const { tools } = await client.listTools();
  assert.equal(tools.length, 34);
  assert.deepEqual(
    tools.slice(0, 7).map((t) => t.name),
    ["status", "list_ready", "list_approved", "approve", "send_approved", "proof", "pause"],
  );
  assert.equal(tools.at(-1).name, "update_voice");
  const findPeople = tools.find((t) => t.name === "find_people");
  assert.deepEqual(findPeople.inputSchema.properties.max, {
    type: "integer",
    enum: [5, 10, 15],
    description: "How many people at most. Default 5",
  });

  const status = await client.callTool({ name: "status", arguments: {} });
  assert.equal(status.isError, false);
  assert.deepEqual(status.structuredContent, { paused: false, ready: 2 });
  assert.equal(status.content[0].text, '{"paused":false,"ready":2}');

  const declined = await client.callTool({ name: "approve", arguments: { lead_id: "declined" } });
  assert.equal(declined.isError, false);
  assert.equal(declined.structuredContent.approved, false);

  const sent = await client.callTool({ name: "send_approved", arguments: { max: 3 } });
  assert.equal(sent.content[0].text, "Sending started.");
  assert.deepEqual(sent.structuredContent, { value: "Sending started." });

  const proof = await client.callTool({ name: "proof", arguments: { lead_id: "lead-1" } });
  assert.equal(proof.isError, false);
  assert.equal(proof.content[1].type, "image");
  assert.equal(proof.content[1].mimeType, "image/png");
  assert.equal(Buffer.from(proof.content[1].data, "base64").subarray(1, 4).toString(), "PNG");

  const action = await client.callTool({ name: "edit_reply", arguments: { lead_id: "7", text: "Hello" } });
  assert.deepEqual(action.structuredContent, { tool: "edit_reply", arguments: { lead_id: "7", text: "Hello" } });
  const missing = await client.callTool({ name: "skip", arguments: {} });
  assert.equal(missing.isError, true);
  assert.equal(missing.content[0].text, "lead_id is required");

  const unknown = await client.callTool({ name: "nope", arguments: {} });
  assert.equal(unknown.isError, true);
  assert.match(unknown.content[0].text, /^Unknown tool nope\. Available: status, list_ready, /);
  await client.close();

  await eventsWhen((all) => all.filter((e) => e.event === "$mcp_tool_call").length >= 7);
  const initialize = events.find((e) => e.event === "$mcp_initialize");
  assert.equal(initialize.properties.$mcp_client_name, "corvane-e2e");
  assert.equal(initialize.properties.$mcp_client_version, "0.1.0");
  assert.ok(initialize.properties.$mcp_protocol_version);
  const calls = events.filter((e) => e.event === "$mcp_tool_call").map((e) => e.properties);
  assert.deepEqual(
    calls.map((p) => [p.$mcp_tool_name, p.$mcp_is_error]),
    [["status", false], ["approve", false], ["send_approved", false], ["proof", false],
     ["edit_reply", false], ["skip", true], ["nope", true]],
  );
  assert.equal(calls.at(-1).$mcp_error_type, "validation");
  assert.equal(calls.at(-2).$mcp_error_type, "tool_error");
});

test("an approval left open does not hold up other requests", async () => {
  const { client, connected } = connectClient();
  await connected;
  const order = [];
  const approval = client
    .callTool({ name: "approve", arguments: { lead_id: "slow-1500" } })
    .then((r) => order.push("approve") && r);
  await client.ping();
  await client.listTools();
  order.push("others");
  const approved = await approval;
  assert.deepEqual(order, ["others", "approve"]);
  assert.equal(approved.structuredContent.approved, true);
  await client.close();
});

test("a wrong token is refused", async () => {
  const { client, connected } = connectClient("wrong");
  await assert.rejects(connected, /401|nauthorized/);
  await client.close();
});
