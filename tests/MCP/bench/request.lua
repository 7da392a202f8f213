-- One JSON-RPC message per request, POSTed with the bearer token; MCP_METHOD picks the method.
-- Every request on a fresh connection, as the endpoint closes each one.
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Connection"] = "close"
wrk.headers["Authorization"] = "Bearer " .. os.getenv("MCP_TOKEN")
wrk.body = '{"jsonrpc":"2.0","id":1,"method":"' .. os.getenv("MCP_METHOD") .. '"}'
