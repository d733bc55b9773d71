-- Run by nvim_test.py inside headless Neovim: sets up kasm51 with the
-- setup of editors/vim/lua/kasm51.lua, opens the files of the spec and
-- checks what Neovim's LSP client shows. Writes the result as JSON.
local spec = vim.fn.json_decode(table.concat(vim.fn.readfile(os.getenv('KASM51_NVIM_SPEC')), '\n'))
local failures, log = {}, {}
local function fail(message) table.insert(failures, message) end
local function note(message) table.insert(log, message); if os.getenv('KASM51_NVIM_TRACE') then io.stderr:write(message .. '\n') end end

local published = {}
local messages = {}
local capabilities = vim.lsp.protocol.make_client_capabilities()
require('kasm51').setup({
  cmd = { spec.server },
  patterns = { '*.asm' },
  flags = { debounce_text_changes = 20 },
  capabilities = capabilities,
  init_options = { encoding = 'utf-8', inlayHints = true },
  settings = { kasm51 = { encoding = 'utf-8' } },
  handlers = {
    ['textDocument/publishDiagnostics'] = function(err, result, ctx, config)
      published[result.uri] = (published[result.uri] or 0) + 1
      return vim.lsp.diagnostic.on_publish_diagnostics(err, result, ctx, config)
    end,
    ['window/showMessage'] = function(_, result)
      table.insert(messages, result.message)
    end,
  },
})

local function open(path)
  vim.cmd('edit ' .. vim.fn.fnameescape(path))
  local buf = vim.api.nvim_get_current_buf()
  local uri = vim.uri_from_bufnr(buf)
  if vim.bo[buf].filetype ~= 'kasm51' then fail(path .. ': filetype ' .. vim.bo[buf].filetype) end
  if not vim.wait(30000, function() return (published[uri] or 0) > 0 end, 20) then
    fail(path .. ': no diagnostics were published')
  end
  return buf
end

local ok, err = pcall(function()
  for _, file in ipairs(spec.files) do
    local buf = open(file.path)
    local got = {}
    for _, d in ipairs(vim.diagnostic.get(buf, { severity = vim.diagnostic.severity.ERROR })) do
      table.insert(got, string.format('%d %s', d.lnum, d.message))
    end
    table.sort(got)
    local shown, wanted = table.concat(got, ' | '), table.concat(file.diagnostics, ' | ')
    if shown ~= wanted then
      fail(file.path .. ': Neovim shows [' .. shown .. '], kasm51 says [' .. wanted .. ']')
    else
      note(vim.fn.fnamemodify(file.path, ':t') .. ': ' .. #got .. ' errors shown, as kasm51 reports them')
    end
  end

  -- The last file opened is the clean one: hover and definition there.
  local buf = vim.api.nvim_get_current_buf()
  local client = vim.lsp.get_active_clients()[1]
  if not client or client.config.init_options.inlayHints ~= true or client.config.settings.kasm51.encoding ~= 'utf-8'
      or client.config.flags.debounce_text_changes ~= 20 then
    fail('setup() did not pass init_options, settings and flags to the client')
  end
  if vim.bo[buf].omnifunc ~= 'v:lua.vim.lsp.omnifunc' then fail('omnifunc is ' .. vim.bo[buf].omnifunc) end

  -- K, as the default on_attach maps it: a floating window with the hover.
  vim.api.nvim_win_set_cursor(0, { spec.hover.line + 1, spec.hover.column })
  vim.api.nvim_feedkeys('K', 'x', false)
  local shown = nil
  vim.wait(10000, function()
    for _, win in ipairs(vim.api.nvim_list_wins()) do
      if vim.api.nvim_win_get_config(win).relative ~= '' then
        local lines = vim.api.nvim_buf_get_lines(vim.api.nvim_win_get_buf(win), 0, -1, false)
        shown = table.concat(lines, '\n')
        return true
      end
    end
    return false
  end, 20)
  -- The Markdown as written, or as Neovim renders it (its marks dropped).
  local starts = spec.hover.starts:gsub('%*%*', ''):gsub('`', '')
  if not shown or not (shown:find(spec.hover.starts, 1, true) or shown:find(starts, 1, true)) then
    fail('K shows ' .. vim.inspect(shown) .. ', expected ' .. starts)
  else
    note('hover by K: ' .. shown:gsub('\n.*', ''))
  end
  for _, win in ipairs(vim.api.nvim_list_wins()) do
    if vim.api.nvim_win_get_config(win).relative ~= '' then vim.api.nvim_win_close(win, true) end
  end

  -- <C-x><C-o> at the end of a new line: the label the jump takes.
  vim.api.nvim_win_set_cursor(0, { spec.definition.line + 1, 0 })
  local keys = vim.api.nvim_replace_termcodes('o' .. spec.complete.typed .. '<C-x><C-o>', true, false, true)
  -- Insert mode lasts until a timer has seen the menu (or given up) and
  -- typed <C-e><Esc>.
  local words, polls = {}, 0
  local timer = vim.loop.new_timer()
  timer:start(20, 20, vim.schedule_wrap(function()
    polls = polls + 1
    local info = vim.fn.complete_info({ 'items' })
    for _, item in ipairs(info.items or {}) do table.insert(words, item.word) end
    if #words > 0 or polls > 500 then
      timer:stop()
      vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes('<C-e><Esc>', true, false, true), 'n', false)
    end
  end))
  vim.api.nvim_feedkeys(keys, 'tx!', false)
  timer:close()
  vim.cmd('silent! undo')
  if table.concat(words, ' ') ~= spec.complete.want then
    fail('<C-x><C-o> offers [' .. table.concat(words, ' ') .. '], expected ' .. spec.complete.want)
  else
    note('completion by <C-x><C-o>: ' .. table.concat(words, ' '))
  end

  vim.api.nvim_win_set_cursor(0, { spec.hover.line + 1, spec.hover.column })
  vim.lsp.buf.definition()
  if not vim.wait(10000, function() return vim.api.nvim_win_get_cursor(0)[1] == spec.definition.line + 1 end, 20) then
    fail('definition: the cursor is on line ' .. vim.api.nvim_win_get_cursor(0)[1] ..
      ', the label is on line ' .. (spec.definition.line + 1))
  else
    note('definition: jumped to line ' .. (spec.definition.line + 1))
  end

  -- <leader>cl on the label's line, as the default on_attach maps it: the
  -- lens that the setup's refresh fetched, run by the server.
  -- (The completion's line, typed and undone, left no lens: the cursor
  -- resting here brings them back.)
  local lensbuf = vim.api.nvim_get_current_buf()
  vim.cmd('doautocmd CursorHold')
  local function lens_here()
    for _, lens in ipairs(vim.lsp.codelens.get(lensbuf)) do
      if lens.range.start.line == spec.definition.line then return lens end
    end
  end
  if not vim.wait(10000, function() return lens_here() ~= nil end, 20) then
    fail('no code lens on line ' .. (spec.definition.line + 1) .. ': ' .. vim.inspect(vim.lsp.codelens.get(lensbuf)))
  else
    vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes('<leader>cl', true, false, true), 'x', false)
    local told = function()
      for _, m in ipairs(messages) do if m:find(spec.lens.starts, 1, true) == 1 then return m end end
    end
    if not vim.wait(10000, function() return told() ~= nil end, 20) then
      fail('<leader>cl: the messages are ' .. vim.inspect(messages) .. ', expected ' .. spec.lens.starts)
    else
      note('code lens by <leader>cl: ' .. told())
    end
  end

  -- <C-k> inside an operand: the form that the operand at the cursor fits.
  open(spec.signature.path)
  vim.api.nvim_win_set_cursor(0, { 1, spec.signature.column })
  vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes('<C-k>', true, false, true), 'x', false)
  local float = nil
  vim.wait(10000, function()
    for _, win in ipairs(vim.api.nvim_list_wins()) do
      if vim.api.nvim_win_get_config(win).relative ~= '' then
        float = table.concat(vim.api.nvim_buf_get_lines(vim.api.nvim_win_get_buf(win), 0, -1, false), '\n')
        return true
      end
    end
    return false
  end, 20)
  if not float or not float:find(spec.signature.want, 1, true) then
    fail('<C-k> shows ' .. vim.inspect(float) .. ', expected ' .. spec.signature.want)
  else
    note('signature help by <C-k>: ' .. spec.signature.want)
  end
  for _, win in ipairs(vim.api.nvim_list_wins()) do
    if vim.api.nvim_win_get_config(win).relative ~= '' then vim.api.nvim_win_close(win, true) end
  end

  -- <leader>f: the buffer laid out in columns, as the server formats it.
  local fmtbuf = open(spec.format.path)
  vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes('<leader>f', true, false, true), 'x', false)
  local want = table.concat(spec.format.want, '\n')
  local laid = ''
  if not vim.wait(10000, function()
    laid = table.concat(vim.api.nvim_buf_get_lines(fmtbuf, 0, -1, false), '\n')
    return laid == want
  end, 20) then
    fail('<leader>f: the text is ' .. vim.inspect(laid) .. ', expected ' .. vim.inspect(want))
  else
    note('formatting by <leader>f: ' .. #spec.format.want .. ' lines in columns')
  end

  -- Quick fixes through Neovim's code action, each choice made as a user
  -- would make it, and the edit it applies.
  for _, fix in ipairs(spec.fixes) do
    local fixbuf = open(fix.path)
    local before = #vim.diagnostic.get(fixbuf, { severity = vim.diagnostic.severity.ERROR })
    vim.api.nvim_win_set_cursor(0, { fix.line + 1, 0 })
    local titles = {}
    vim.ui.select = function(items, opts, on_choice)
      for i, item in ipairs(items) do
        local title = opts.format_item and opts.format_item(item) or tostring(item)
        table.insert(titles, title)
        if title:find(fix.title, 1, true) then return on_choice(item, i) end
      end
      on_choice(nil, nil)
    end
    published[vim.uri_from_bufnr(fixbuf)] = 0
    vim.lsp.buf.code_action()
    local fixed = table.concat(fix.fixed, '\n')
    local text = ''
    local done = vim.wait(10000, function()
      text = table.concat(vim.api.nvim_buf_get_lines(fixbuf, 0, -1, false), '\n')
      return text == fixed and (published[vim.uri_from_bufnr(fixbuf)] or 0) > 0 and
        #vim.diagnostic.get(fixbuf, { severity = vim.diagnostic.severity.ERROR }) == 0
    end, 20)
    if not done then
      fail('quick fix: offered [' .. table.concat(titles, ' | ') .. '], the text is ' .. vim.inspect(text) .. ' with ' ..
        #vim.diagnostic.get(fixbuf, { severity = vim.diagnostic.severity.ERROR }) .. ' errors')
    else
      note('quick fix: ' .. fix.title .. ' removed ' .. before .. ' errors')
    end
  end
end)
if not ok then fail('error: ' .. tostring(err)) end

local version = vim.version()
vim.fn.writefile({ vim.fn.json_encode({
  failures = failures, log = log,
  version = string.format('%d.%d.%d', version.major, version.minor, version.patch),
}) }, spec.result)
if #failures == 0 then vim.cmd('qall!') else vim.cmd('cquit') end
